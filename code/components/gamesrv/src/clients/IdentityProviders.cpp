/*
 * Keeps the registered providers in one process-wide list and runs them in turn over a client
 * record.
 */
#include "clients/IdentityProviders.h"

#include <vector>

namespace ky
{
namespace
{
std::vector<IdentityProvider>& Providers()
{
	// Built on first use, so registration does not depend on the order of static construction.
	static std::vector<IdentityProvider> providers;
	return providers;
}
}

void RegisterIdentityProvider(const IdentityProvider& provider)
{
	Providers().push_back(provider);
}

void RunIdentityProviders(Client& client, const PostMap& fields, const std::string& address)
{
	for (const auto& provider : Providers())
	{
		provider.identify(client, fields, address);
	}
}
}
