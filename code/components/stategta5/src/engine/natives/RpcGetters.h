#pragma once

// The getters that a described setter names: the setter records the value
// it sent, keyed by the getter and by what the setter's call was for
// (RecordKeyOf: an entity or a pending creation; a player's ped for a
// player), and the getter answers from the server's own reader while the
// server holds that entity, from the recorded value otherwise (a creation
// still pending, a blip), and from its own reader again when nothing was
// recorded, so a pairing never answers worse than the reader alone.
//
// Owner: script threads call both; the recorded values' mutex guards them.

#include "RpcConfiguration.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"

#include <cstdint>
#include <string>

namespace ky
{
// Keeps what the setter's call passed from the getter's first argument slot
// on (three values for a vector).
void RecordForGetter(const RpcConfiguration::Getter& getter, int32_t key, const ScriptContext& context);

// The getter's handler: wraps the server's own reader of that name, the one
// registered under it when the first description named it, if any.
NativeHandler MakeGetterHandler(const std::string& getter);
}
