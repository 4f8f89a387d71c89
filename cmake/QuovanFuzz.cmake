# The libFuzzer targets of fuzz/, built with clang as a sub-build once the
# main tree's libraries they link are there. Each target's short run is a
# test of this tree: the sub-build writes the tests into FuzzTests.cmake,
# which ctest reads from here, so a target is declared once, in fuzz/.
# Longer runs: fuzz/run.sh [seconds] [name pattern].
find_program(QUOVAN_CLANG NAMES clang clang-14)
find_program(QUOVAN_CLANGXX NAMES clang++ clang++-14)
# The fuzzers bring their own sanitizers and link this tree's libraries,
# whose sanitizer runtime (GCC's, in the sanitizer tree) would clash with
# clang's, so the sanitizer tree leaves them out.
if(QUOVAN_CLANG AND QUOVAN_CLANGXX AND NOT QUOVAN_SANITIZE)
  include(ExternalProject)
  set(QUOVAN_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
  set(fuzz_launchers)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(APPEND fuzz_launchers -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
                               -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  ExternalProject_Add(quovan_fuzzers
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
    BINARY_DIR ${QUOVAN_FUZZ_DIR}
    CMAKE_ARGS -DCMAKE_C_COMPILER=${QUOVAN_CLANG} -DCMAKE_CXX_COMPILER=${QUOVAN_CLANGXX}
               -DQUOVAN_BUILD_DIR=${CMAKE_BINARY_DIR} ${fuzz_launchers}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j 3
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    # What the targets link, load or run from this tree.
    DEPENDS runtime gamesrv servernet httpsrv scripting nativereg instance resources httpclient tcpsrv
            devuved vfs vfslocal voicesrv_core qlua54_dialect qlua54mod manifestlua_system_files)

  # Until the sub-build has written its tests, one test says so, rather
  # than the short runs silently missing.
  set(fuzz_tests ${QUOVAN_FUZZ_DIR}/FuzzTests.cmake)
  file(WRITE ${CMAKE_BINARY_DIR}/FuzzTestsIfBuilt.cmake
    "if(EXISTS [=[${fuzz_tests}]=])\n"
    "  include([=[${fuzz_tests}]=])\n"
    "else()\n"
    "  add_test(fuzz_targets_built [=[${CMAKE_COMMAND}]=] -E false)\n"
    "endif()\n")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/FuzzTestsIfBuilt.cmake)
endif()
