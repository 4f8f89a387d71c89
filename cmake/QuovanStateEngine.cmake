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
