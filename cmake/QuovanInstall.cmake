# quovan_install_rules()
#   What `cmake --install` lays out under its prefix, and so what the Debian
#   package holds (packaging/debian): the program and everything it loads in
#   one folder, lib/quovan-server (as bin/ holds them, so $ORIGIN finds them
#   there too), the resources a server ships with in share/quovan-server, and
#   the documentation. Tests, benchmarks and their peers stay out. Call it
#   once, after every target is defined.
function(quovan_install_rules)
  set(program_dir lib/quovan-server)
  get_property(components GLOBAL PROPERTY QUOVAN_COMPONENTS)
  # The stand-alone interpreters of the two Lua dialects are for trying
  # script code outside the server.
  install(TARGETS QuovanServer runtime quovan_imgui qlua54 qlua53 ${components}
          RUNTIME DESTINATION ${program_dir}
          LIBRARY DESTINATION ${program_dir})
  install(FILES ${QUOVAN_BIN_DIR}/libnode.so.108 ${QUOVAN_BIN_DIR}/components.json DESTINATION ${program_dir})
  # The system files (ostra:/): boot scripts, the natives, the .NET runtime
  # folder (links to Debian's Mono), the administration resource, the
  # editor definitions.
  install(DIRECTORY ${QUOVAN_BIN_DIR}/ostra DESTINATION ${program_dir} USE_SOURCE_PERMISSIONS)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/resources/ DESTINATION share/quovan-server/resources)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/quovan-server)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION share/doc/quovan-server/docs)
endfunction()
