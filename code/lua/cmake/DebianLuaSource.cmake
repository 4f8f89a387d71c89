# Fetches a Lua source package from Debian, checks the upstream tarball,
# unpacks it with Debian's own patches and then applies the project's patch
# series on top. Runs at configure time: the list of sources is fixed, and
# every patch and the series file are configure dependencies, so editing a
# patch re-runs this on the next build.
#
# Without REVISION the archive's current revision of the upstream version is
# taken: Debian's point releases replace a revision in the archive, and the
# upstream tarball, whose checksum is what is checked, does not change
# between revisions. The Debian revision in use is reported at configure.
#
# The download lives in the build tree and is reused while its checksum
# holds, so a rebuild never fetches again. The patched tree is refreshed file
# by file (only files whose bytes changed are rewritten), so after a patch
# edit only the touched sources recompile.
#
# quovan_debian_lua_source(
#   NAME <id>                 folder name under <build>/_deps
#   PACKAGE <source package>  e.g. lua5.4
#   VERSION <upstream>        e.g. 5.4.4
#   [REVISION <debian>]       e.g. 3+deb12u1; default: the archive's current
#   TARBALL <orig tarball>    e.g. lua5.4_5.4.4.orig.tar.gz
#   SHA256 <hex>              checksum of the upstream tarball
#   PATCHES <dir>             holds "series" and the patches it lists
#   PRISTINE_VAR <var>        set to the tree with Debian's patches only
#   PATCHED_VAR <var>         set to the tree with the project's patches too
#   INCLUDE_VAR <var>)        set to the folder of generated headers
function(quovan_debian_lua_source)
  cmake_parse_arguments(S "" "NAME;PACKAGE;VERSION;REVISION;TARBALL;SHA256;PATCHES;PRISTINE_VAR;PATCHED_VAR;INCLUDE_VAR" "" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/_deps/${S_NAME})
  set(download ${root}/download)
  set(pristine ${root}/pristine)
  set(patched ${root}/patched)
  set(include ${root}/include)
  file(MAKE_DIRECTORY ${download} ${include})

  # The source package's description files carry the version without epoch.
  if(S_REVISION)
    set(wanted ${S_PACKAGE}=${S_VERSION}-${S_REVISION})
    set(dsc_glob ${download}/${S_PACKAGE}_${S_VERSION}-${S_REVISION}.dsc)
  else()
    set(wanted ${S_PACKAGE})
    set(dsc_glob ${download}/${S_PACKAGE}_${S_VERSION}-*.dsc)
  endif()

  set(tarball ${download}/${S_TARBALL})
  set(have_download FALSE)
  file(GLOB dsc ${dsc_glob})
  list(LENGTH dsc dsc_count)
  if(EXISTS ${tarball} AND dsc_count EQUAL 1)
    file(SHA256 ${tarball} sum)
    if(sum STREQUAL S_SHA256)
      set(have_download TRUE)
    endif()
  endif()
  if(NOT have_download)
    file(GLOB stale ${download}/*)
    if(stale)
      file(REMOVE ${stale})
    endif()
    message(STATUS "Fetching Debian source ${wanted}")
    execute_process(
      COMMAND apt-get source --download-only ${wanted}
      WORKING_DIRECTORY ${download}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "apt-get source ${wanted} failed "
        "(run tools/install-deps.sh to enable deb-src):\n${out}")
    endif()
    file(GLOB dsc ${dsc_glob})
    list(LENGTH dsc dsc_count)
    if(NOT dsc_count EQUAL 1)
      file(GLOB got RELATIVE ${download} ${download}/*.dsc)
      message(FATAL_ERROR "apt-get source ${wanted} brought ${got}, "
        "not one ${S_PACKAGE} ${S_VERSION} source description")
    endif()
    if(NOT EXISTS ${tarball})
      message(FATAL_ERROR "apt-get source ${wanted} brought no ${S_TARBALL}")
    endif()
    file(SHA256 ${tarball} sum)
    if(NOT sum STREQUAL S_SHA256)
      file(REMOVE ${tarball})
      message(FATAL_ERROR "${S_TARBALL}: SHA-256 is ${sum}, expected ${S_SHA256}")
    endif()
  endif()
  get_filename_component(dsc_name ${dsc} NAME_WLE)
  string(REGEX REPLACE "^[^_]+_" "" debian_version "${dsc_name}")
  file(READ ${dsc} dsc_text)
  string(REGEX MATCH "\nVersion: ([0-9]+:)?([^\n]*)\n" line "${dsc_text}")
  if(NOT CMAKE_MATCH_2 STREQUAL debian_version)
    message(FATAL_ERROR "${dsc} describes version '${CMAKE_MATCH_2}', not ${debian_version}")
  endif()
  message(STATUS "Lua source: ${S_PACKAGE} ${debian_version}")

  set(pristine_stamp ${root}/pristine.stamp)
  set(pristine_id "${S_PACKAGE} ${debian_version} ${S_SHA256}")
  set(current "")
  if(EXISTS ${pristine_stamp})
    file(READ ${pristine_stamp} current)
  endif()
  if(NOT current STREQUAL pristine_id OR NOT EXISTS ${pristine}/src)
    file(REMOVE_RECURSE ${pristine})
    execute_process(
      COMMAND dpkg-source --no-copy -x ${dsc} ${pristine}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-source -x ${dsc} failed:\n${out}")
    endif()
    file(REMOVE_RECURSE ${pristine}/.pc)
    file(WRITE ${pristine_stamp} "${pristine_id}")
  endif()

  # Debian's rules generate this header for the module search paths.
  file(CONFIGURE OUTPUT ${include}/${S_PACKAGE}-deb-multiarch.h
    CONTENT "#define DEB_HOST_MULTIARCH \"${CMAKE_LIBRARY_ARCHITECTURE}\"\n")

  set(series ${S_PATCHES}/series)
  file(STRINGS ${series} lines)
  set(patches "")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    list(APPEND patches ${S_PATCHES}/${line})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${series} ${patches})

  set(digest_input "${pristine_id}")
  foreach(p ${patches})
    file(SHA256 ${p} psum)
    string(APPEND digest_input " ${psum}")
  endforeach()
  string(SHA256 digest "${digest_input}")
  set(patched_stamp ${root}/patched.stamp)
  set(current "")
  if(EXISTS ${patched_stamp})
    file(READ ${patched_stamp} current)
  endif()
  if(NOT current STREQUAL digest OR NOT EXISTS ${patched}/src)
    set(staging ${root}/staging)
    file(REMOVE_RECURSE ${staging})
    file(COPY ${pristine}/src DESTINATION ${staging})
    foreach(p ${patches})
      execute_process(
        COMMAND patch -p1 --fuzz=0 --forward --batch --no-backup-if-mismatch -i ${p}
        WORKING_DIRECTORY ${staging}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${p} does not apply cleanly to ${S_PACKAGE} ${debian_version}:\n${out}")
      endif()
    endforeach()
    # Rewrite only what changed so unchanged sources keep their timestamps.
    file(GLOB_RECURSE staged RELATIVE ${staging} ${staging}/*)
    foreach(f ${staged})
      get_filename_component(dir ${patched}/${f} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(COPY_FILE ${staging}/${f} ${patched}/${f} ONLY_IF_DIFFERENT)
    endforeach()
    file(GLOB_RECURSE existing RELATIVE ${patched} ${patched}/*)
    foreach(f ${existing})
      if(NOT EXISTS ${staging}/${f})
        file(REMOVE ${patched}/${f})
      endif()
    endforeach()
    file(REMOVE_RECURSE ${staging})
    file(WRITE ${patched_stamp} "${digest}")
  endif()

  set(${S_PRISTINE_VAR} ${pristine}/src PARENT_SCOPE)
  set(${S_PATCHED_VAR} ${patched}/src PARENT_SCOPE)
  set(${S_INCLUDE_VAR} ${include} PARENT_SCOPE)
endfunction()
