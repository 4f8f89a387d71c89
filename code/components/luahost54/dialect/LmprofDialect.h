#pragma once

// What the profiler's records need of the dialect's internals: here the 5.4
// dialect's (transfer counts in lua_Debug, variant tags). The legacy
// runtime has its own copy of this header for the 5.3 dialect.

#include "lua.h"
#include "lobject.h"
#include "lstate.h"

#include <cstdint>

namespace ky::dialect
{
// lua_getinfo options for a record's fields and for a function's identity.
constexpr const char kRecordInfo[] = "nSltur";
constexpr const char kIdentityInfo[] = "lSutr";

// The tag of a thread among the collectable objects.
constexpr int kThreadObjectTag = LUA_VTHREAD;

inline void Transfers(const lua_Debug* ar, uint16_t* first, uint16_t* count)
{
	*first = ar->ftransfer;
	*count = ar->ntransfer;
}

// What identifies the running function of the frame: its prototype or C
// function, or 'unknown'.
inline uint64_t FunctionIdentity(const lua_Debug* ar, uint64_t unknown)
{
	const TValue* function = s2v(ar->i_ci->func);
	switch (ttypetag(function))
	{
	case LUA_VLCL:
		return reinterpret_cast<uint64_t>(clLvalue(function)->p);
	case LUA_VCCL:
		return reinterpret_cast<uint64_t>(clCvalue(function)->f);
	case LUA_VLCF:
		return reinterpret_cast<uint64_t>(fvalue(function));
	default:
		return iscollectable(function) ? reinterpret_cast<uint64_t>(gcvalue(function)) : unknown;
	}
}
}
