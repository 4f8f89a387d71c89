# quovan_state_game(name GAME GTA5|RDR3 SYNC trees SOURCES ...)
#   One game's unit of the entity-state engine: the game's traits and tables
#   (SOURCES) over its trees (SYNC) and the engine both games share
#   (state_engine, code/components/stateengine). An object library, so that every
#   program or component that links it holds the game's traits the engine
#   reads; stategta5 and staterdr3 make theirs with it. Code built against it
#   may name the game's constants (game::Traits).
function(quovan_state_game name)
  cmake_parse_arguments(G "" "GAME;SYNC" "SOURCES" ${ARGN})
  add_library(${name} OBJECT ${G_SOURCES})
  target_compile_definitions(${name} PUBLIC QUOVAN_SYNC_GAME_${G_GAME})
  target_link_libraries(${name} PUBLIC state_engine ${G_SYNC})
endfunction()

# quovan_state_include_root(target)
#   The engine's and both games' headers are included by their path below
#   code/components, component and folder first
#   ("stateengine/src/core/ServerGameState.h",
#   "staterdr3/src/sync/Rdr3SyncTree.h", "stateengine/src/records/Pool.h"):
#   the engine's and both games' src/ hold a sync/ and a natives/, and the
#   folders gamesrv exports (core/, clients/, ...) are on the same include
#   path, so a name that starts with its component can only mean one file,
#   the one at that path of the source tree.
get_filename_component(QUOVAN_STATE_COMPONENTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../code/components ABSOLUTE)
function(quovan_state_include_root target)
  target_include_directories(${target} PUBLIC ${QUOVAN_STATE_COMPONENTS_DIR})
endfunction()
