# Fetches a Lua source package from Debian, checks the upstream tarball,
# unpacks it with Debian's own patches and then applies the project's patch
# series on top. Runs at configure time: the list of sources is fixed, and
# every patch and the series file are configure dependencies, so editing a
# patch re-runs this on the next build.
#
# The download lives in the build tree and is reused while its checksum
# holds, so a rebuild never fetches again. The patched tree is refreshed file
# by file (only files whose bytes changed are rewritten), so after a patch
# edit only the touched sources recompile.
#
# quovan_debian_lua_source(
#   NAME <id>                 folder name under <build>/_deps
#   PACKAGE <source package>  e.g. lua5.4
#   VERSION <debian version>  e.g. 5.4.4-3+deb12u1
#   TARBALL <orig tarball>    e.g. lua5.4_5.4.4.orig.tar.gz
#   SHA256 <hex>              checksum of the upstream tarball
#   PATCHES <dir>             holds "series" and the patches it lists
#   PRISTINE_VAR <var>        set to the tree with Debian's patches only
#   PATCHED_VAR <var>         set to the tree with the project's patches too
#   INCLUDE_VAR <var>)        set to the folder of generated headers
function(quovan_debian_lua_source)
  cmake_parse_arguments(S "" "NAME;PACKAGE;VERSION;TARBALL;SHA256;PATCHES;PRISTINE_VAR;PATCHED_VAR;INCLUDE_VAR" "" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/_deps/${S_NAME})
  set(download ${root}/download)
  set(pristine ${root}/pristine)
  set(patched ${root}/patched)
  set(include ${root}/include)
  file(MAKE_DIRECTORY ${download} ${include})

  set(tarball ${download}/${S_TARBALL})
  set(have_download FALSE)
  if(EXISTS ${tarball})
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
    message(STATUS "Fetching Debian source ${S_PACKAGE} ${S_VERSION}")
    execute_process(
      COMMAND apt-get source --download-only ${S_PACKAGE}=${S_VERSION}
      WORKING_DIRECTORY ${download}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "apt-get source ${S_PACKAGE}=${S_VERSION} failed "
        "(run tools/install-deps.sh to enable deb-src):\n${out}")
    endif()
    file(SHA256 ${tarball} sum)
    if(NOT sum STREQUAL S_SHA256)
      file(REMOVE ${tarball})
      message(FATAL_ERROR "${S_TARBALL}: SHA-256 is ${sum}, expected ${S_SHA256}")
    endif()
  endif()

  string(REGEX REPLACE "^[0-9]+:" "" plain_version "${S_VERSION}")
  set(dsc ${download}/${S_PACKAGE}_${plain_version}.dsc)
  set(pristine_stamp ${root}/pristine.stamp)
  set(pristine_id "${S_PACKAGE} ${S_VERSION} ${S_SHA256}")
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
        message(FATAL_ERROR "${p} does not apply cleanly to ${S_PACKAGE} ${S_VERSION}:\n${out}")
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
