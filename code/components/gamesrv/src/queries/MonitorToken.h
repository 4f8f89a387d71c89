#pragma once

// The token of the monitor that runs this server: it sets
// sv_playerListToken through the server's input, which only it holds, and
// sends it as "Authorization: Bearer <token>" to the endpoints that answer
// it alone (/players.json's identifiers, /setting.json). Never when empty;
// compared in constant time.

#include "HttpRequest.h"
#include "ServerInstanceBase.h"
#include "core/ConstantTime.h"

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <string>

namespace ky
{
// Any HTTP thread.
inline bool BearsMonitorToken(ServerInstanceBase* instance, const net::HttpRequest& request)
{
	auto entry = instance->GetComponent<console::Context>()->GetVariableManager()->FindEntryRaw("sv_playerListToken");
	std::string token = entry ? entry->GetValueString() : std::string();
	if (token.empty())
	{
		return false;
	}
	return EqualInConstantTime(std::string(request.GetHeader("Authorization").view()), "Bearer " + token);
}
}
