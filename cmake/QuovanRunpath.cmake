# quovan_relative_runpaths(library_dir)
#   Every executable and shared library defined in this folder and below
#   finds the libraries it links through a RUNPATH relative to itself: the
#   way from its own folder to library_dir, after $ORIGIN. The build tree,
#   the installed package and any copy of either then run alike, and no
#   binary names the folder it was built in.
#
#   CMake would put the folder of every linked library into a build RUNPATH,
#   so each target is built with its install RUNPATH instead; installing
#   then changes nothing in it. Call it once, after every target is defined.
function(quovan_relative_runpaths library_dir)
  _quovan_collect_targets(${CMAKE_CURRENT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(output ${target} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(output ${target} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    if(NOT output)
      get_target_property(output ${target} BINARY_DIR)
    endif()
    file(RELATIVE_PATH way ${output} ${library_dir})
    if(way STREQUAL "")
      set(runpath "\$ORIGIN")
    else()
      set(runpath "\$ORIGIN:\$ORIGIN/${way}")
    endif()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${runpath}")
  endforeach()
endfunction()

function(_quovan_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _quovan_collect_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
