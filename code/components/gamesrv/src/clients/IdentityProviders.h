#pragma once

// What the handshake learns of a connecting player besides its ticket: each
// identity provider gives the new client record the identifiers and data it
// can vouch for. Providers register from init functions that run after the
// client registry's (orders 151 and 152 after its 150), before any server
// instance exists; from then on the list is only read, by the HTTP threads
// that run initConnect, without a lock.

#include "clients/Client.h"
#include "clients/PostForm.h"

#include <string>
#include <string_view>

namespace ky
{
struct IdentityProvider
{
	std::string_view name;
	void (*identify)(Client& client, const PostMap& fields, const std::string& address);
};

void RegisterIdentityProvider(const IdentityProvider& provider);

// Runs every provider on the client, in the order they registered.
void RunIdentityProviders(Client& client, const PostMap& fields, const std::string& address);
}
