#pragma once

// The getters that described setters name. A setter keeps the value it sent
// with what its call was for (an entity, a player's ped, a pending creation:
// RpcTargets.h; a blip: RpcObjects.h), so the value goes when that goes. A
// getter takes what its setter takes and fails where it fails: its first
// argument is resolved as the setter resolves its own (a player's net id
// names the player's ped; a handle of nothing, or of a creation whose player
// left, fails the call), then it answers from the server's own reader
// whenever the server holds the entity's state, and from the value kept
// otherwise (a creation still pending, a blip), zero when none was kept.
//
// Owner: script threads call both; each holder's lock guards its values.

#include "RpcConfiguration.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"
#include "stateengine/src/records/RecordedValues.h"

#include <memory>
#include <optional>

namespace ky
{
// What the setter's call passed from the getter's first argument slot on
// (three values for a vector); none when the call passed too few.
std::optional<RecordedValue> ValueForGetter(const RpcConfiguration::Getter& getter, const ScriptContext& context);

// The handler of the setter's getter: wraps the server's own reader of that
// name, the one registered under it when the first description named it,
// if any.
NativeHandler MakeGetterHandler(std::shared_ptr<const RpcConfiguration::Native> setter);
}
