// The identity every player has: the address its handshake came from.

#include "clients/IdentityProviders.h"

#include "InitFunction.h"

namespace ky
{
namespace
{
void IdentifyByAddress(Client& client, const PostMap&, const std::string& address)
{
	client.AddIdentifier("ip:" + address);
}

InitFunction g_addressIdentity([] { RegisterIdentityProvider({"ip", &IdentifyByAddress}); }, 151);
}
}
