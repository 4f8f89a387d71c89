#pragma once

// The names of the lmprof modes, state flags and options, with the reading
// of a mode list and the option store of the Lua state's configuration
// (registry["lmprof"]) and of one profiler object. Every check and message
// comes from the tables in LmprofSettings.cpp.

#include "LmprofTypes.h"

#include "lua.h"

namespace ky::lmprof
{
// The OR of the mode names from argument `first` to the last, plus `extra`;
// with `check`, the mode-list rules raise their errors.
uint32_t ReadModeList(lua_State* L, int first, uint32_t extra, bool check);

// Pushes the names of the set mode bits in report order; returns how many.
int PushModeNames(lua_State* L, uint32_t modeWord);

// The bit of the state flag named by argument `arg`; raises for other names.
uint32_t CheckStateName(lua_State* L, int arg);

// Module set_option/get_option: the Lua state's defaults (arguments 1, 2).
void SetConfigOption(lua_State* L);
int GetConfigOption(lua_State* L);

// Profiler set_option/get_option: the object's own copy (arguments 2, 3).
void SetStateOption(lua_State* L, State* S);
int GetStateOption(lua_State* L, const State* S);
}
