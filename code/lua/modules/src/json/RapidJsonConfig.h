// Include RapidJSON through this header only. Its internal checks throw
// instead of aborting, so a broken invariant inside the writer or reader
// fails the one call (as a Lua error) rather than the process.
#pragma once

#include "JsonExceptions.h"

#ifdef RAPIDJSON_ASSERT
#error "RapidJSON was configured before RapidJsonConfig.h"
#endif
#define RAPIDJSON_ASSERT(x) ((x) ? (void)0 : throw ::rapidjson::LuaException("JSON internal check failed: " #x))

#include <rapidjson/error/en.h>
#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/stack.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
