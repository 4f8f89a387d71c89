#pragma once

// What the profiler's records need of the dialect's internals: here the
// legacy 5.3 dialect's (no transfer counts, tags without variants apart).

#include "lua.h"
#include "lobject.h"
#include "lstate.h"

#include <cstdint>

namespace ky::dialect
{
// lua_getinfo options for a record's fields and for a function's identity.
constexpr const char kRecordInfo[] = "nSltu";
constexpr const char kIdentityInfo[] = "lSut";

// The tag of a thread among the collectable objects.
constexpr int kThreadObjectTag = LUA_TTHREAD;

// Lua 5.3 does not count the values a call or return transfers.
inline void Transfers(const lua_Debug*, uint16_t* first, uint16_t* count)
{
	*first = 0;
	*count = 0;
}

// What identifies the running function of the frame: its prototype or C
// function, or 'unknown'.
inline uint64_t FunctionIdentity(const lua_Debug* ar, uint64_t unknown)
{
	const TValue* function = ar->i_ci->func;
	switch (ttype(function))
	{
	case LUA_TLCL:
		return reinterpret_cast<uint64_t>(clLvalue(function)->p);
	case LUA_TCCL:
		return reinterpret_cast<uint64_t>(clCvalue(function)->f);
	case LUA_TLCF:
		return reinterpret_cast<uint64_t>(fvalue(function));
	default:
		return iscollectable(function) ? reinterpret_cast<uint64_t>(gcvalue(function)) : unknown;
	}
}
}
