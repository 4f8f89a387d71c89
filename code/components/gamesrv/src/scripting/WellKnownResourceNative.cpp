// IS_WELL_KNOWN_RESOURCE: whether a resource name is one of the names the
// base resources of a server go by. The set is fixed, ordered and compared
// case-sensitively ("Chat" is not "chat").

#include "ScriptEngine.h"

#include "InitFunction.h"

#include <set>
#include <string>

namespace ky
{
namespace
{
const std::set<std::string, std::less<>>& WellKnownResourceNames()
{
	static const std::set<std::string, std::less<>> names{
	    "spawnmanager", "mapmanager", "baseevents", "chat", "sessionmanager", "webadmin", "monitor",
	};
	return names;
}

void IsWellKnownResource(ScriptContext& context)
{
	const char* name = context.GetArgument<const char*>(0);
	context.SetResult(name != nullptr && WellKnownResourceNames().contains(std::string_view(name)));
}

InitFunction g_wellKnownResourceNative(
    [] { ScriptEngine::RegisterNativeHandler("IS_WELL_KNOWN_RESOURCE", &IsWellKnownResource); });
}
}
