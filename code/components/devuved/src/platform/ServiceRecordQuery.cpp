/*
 * Sends one SRV query and unpacks the first answer into a port and a target name. Any failure on
 * the way, from resolver setup to name expansion, gives nullopt.
 */
#include "platform/ServiceRecordQuery.h"

#include <cstring>
#include <vector>

#include <arpa/nameser.h>
#include <resolv.h>

namespace net::platform
{
std::optional<ServiceRecord> QueryServiceRecord(const std::string& name, const sockaddr_in* nameserver)
{
	struct __res_state state;
	std::memset(&state, 0, sizeof(state));
	if (res_ninit(&state) != 0)
	{
		return std::nullopt;
	}
	if (nameserver)
	{
		// Setting the count to 1 leaves the given server as the only one asked.
		state.nscount = 1;
		state.nsaddr_list[0] = *nameserver;
		state.retry = 1;
	}

	std::vector<unsigned char> answer(NS_MAXMSG);
	int length = res_nquery(&state, name.c_str(), ns_c_in, ns_t_srv, answer.data(), static_cast<int>(answer.size()));
	res_nclose(&state);
	if (length <= 0)
	{
		return std::nullopt;
	}

	ns_msg message;
	if (ns_initparse(answer.data(), length, &message) != 0 || ns_msg_count(message, ns_s_an) == 0)
	{
		return std::nullopt;
	}

	ns_rr record;
	if (ns_parserr(&message, ns_s_an, 0, &record) != 0 || ns_rr_type(record) != ns_t_srv)
	{
		return std::nullopt;
	}

	// SRV data: priority, weight, port (16 bits each), then the target name.
	const unsigned char* data = ns_rr_rdata(record);
	// Six bytes of fixed fields and at least one byte of name.
	if (ns_rr_rdlen(record) < 7)
	{
		return std::nullopt;
	}
	char target[NS_MAXDNAME];
	// The name may be compressed, pointing back into the message, so expansion needs the bounds of
	// the whole message.
	if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 6, target, sizeof(target)) < 0)
	{
		return std::nullopt;
	}

	ServiceRecord result;
	// Network byte order: 0x75 and 0xA8 give 30120.
	result.port = static_cast<uint16_t>((data[4] << 8) | data[5]);
	result.target = target;
	return result;
}
}
