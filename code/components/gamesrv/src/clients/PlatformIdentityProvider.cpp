// The game platform's identity of a player. It would come from the
// platform's ticket service, which this server cannot reach: the provider
// records that the player holds no platform entitlements ("entitlementJson"
// is an empty JSON object) and says once, at the first player, that no
// platform identifiers are given.

#include "clients/IdentityProviders.h"

#include "InitFunction.h"
#include "console/Console.h"

#include <atomic>

namespace ky
{
namespace
{
std::atomic<bool> g_toldNoPlatform{false};

void IdentifyByPlatform(Client& client, const PostMap&, const std::string&)
{
	client.SetData("entitlementJson", std::string("{}"));
	if (!g_toldNoPlatform.exchange(true))
	{
		console::PrintWarning("server", "No platform ticket service is reachable from this server: players get no "
		                                "platform identifiers and no platform entitlements.\n");
	}
}

InitFunction g_platformIdentity([] { RegisterIdentityProvider({"platform", &IdentifyByPlatform}); }, 152);
}
}
