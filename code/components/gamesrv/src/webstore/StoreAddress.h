#pragma once

// Where the webstore's requests go, and whether the operator's settings
// name a place they can go: an http:// or https:// address the HTTP client
// reads the way it will connect (a host, a port from 1 to 65535), to which
// "/queue" can be added (so no query or fragment), and an authority file
// that is there to read. Refused at configuration, with the setting's
// name, rather than met at every fetch as an outage.

#include "KyExport.h"

#include <optional>
#include <string>

namespace ky
{
struct StoreAddress
{
	// Without a trailing '/'.
	std::string url;
	std::string secret;
	// The PEM file of authorities an https store's certificate is checked
	// against; empty: the system's.
	std::string caFile;

	bool operator==(const StoreAddress&) const = default;
};

// Why the address cannot be used, naming the setting; nothing when it can.
KY_EXPORT std::optional<std::string> AddressFault(const StoreAddress& address);

// Whether requests to the URL (a usable one) carry the secret unencrypted
// over a network: plain http to a host other than this machine's loopback.
KY_EXPORT bool CrossesNetworkInClear(const std::string& url);
}
