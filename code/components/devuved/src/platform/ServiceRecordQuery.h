#pragma once

// The Linux form of the DNS SRV query: libresolv with a per-call resolver
// state, so queries may run on several threads at once.

#include <cstdint>
#include <optional>
#include <string>

#include <netinet/in.h>

namespace net::platform
{
struct ServiceRecord
{
	std::string target;
	uint16_t port = 0;
};

// The first answer record when it is an SRV record; priority and weight are
// not looked at. `nameserver` replaces the system's resolvers when given.
std::optional<ServiceRecord> QueryServiceRecord(const std::string& name, const sockaddr_in* nameserver = nullptr);
}
