# quovan_state_engine(name sync_library)
#   The entity-state engine (stategta5/src/engine, with the game tables of
#   stategta5/src and staterdr3/src) over the trees of one game: the trees'
#   library brings the game's switch, which selects the engine's game
#   traits. stategta5 and staterdr3 each make their engine with it.
function(quovan_state_engine name sync_library)
  set(components ${CMAKE_SOURCE_DIR}/code/components)
  set(engine ${components}/stategta5/src/engine)
  file(GLOB sources CONFIGURE_DEPENDS ${engine}/*/*.cpp)
  list(APPEND sources
    ${components}/stategta5/src/natives/Gta5EntityNatives.cpp
    ${components}/staterdr3/src/natives/Rdr3EntityNatives.cpp
    ${components}/staterdr3/src/events/Rdr3EventKinds.cpp
    ${components}/staterdr3/src/events/Rdr3NetEventRecords.cpp)
  add_library(${name} STATIC ${sources})
  set(folders arrays core entities events intake natives tick)
  list(TRANSFORM folders PREPEND ${engine}/)
  target_include_directories(${name} PUBLIC ${folders} ${components}/staterdr3/src/events)
  target_link_libraries(${name} PUBLIC ${sync_library} gamesrv resources PkgConfig::LZ4 TBB::tbb quovan_shared)
endfunction()
