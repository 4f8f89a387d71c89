# quovan_state_game(name GAME GTA5|RDR3 SYNC trees SOURCES ...)
#   One game's unit of the entity-state engine: the game's traits and tables
#   (SOURCES) over its trees (SYNC) and the engine both games share
#   (state_engine, stategta5/src/engine). An object library, so that every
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
#   The engine's and both games' headers are included by component and
#   folder ("stategta5/engine/core/ServerGameState.h",
#   "staterdr3/sync/Rdr3SyncTree.h"): both games' src/ hold a sync/ and a
#   natives/, and the folders gamesrv exports (core/, state/, ...) are on the
#   same include path, so a name that starts with its component can only
#   mean one file. The root is a folder of the build tree in which each
#   component's name links to its src/.
set(QUOVAN_STATE_COMPONENTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../code/components)
function(quovan_state_include_root target)
  set(root ${CMAKE_BINARY_DIR}/state-include)
  file(MAKE_DIRECTORY ${root})
  foreach(component stategta5 staterdr3)
    file(REAL_PATH ${QUOVAN_STATE_COMPONENTS_DIR}/${component}/src source)
    file(CREATE_LINK ${source} ${root}/${component} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
