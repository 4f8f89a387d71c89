#include "ProxyAddressRanges.h"

#include "NetworkListArgument.h"
#include "ProxyAddress.h"
#include "SharedVariable.h"

#include "console/ConVar.h"

#include <mutex>
#include <shared_mutex>

namespace ky
{
namespace
{
constexpr const char* kVariableName = "sv_proxyIPRanges";

// A copy of the variable's value. Written by whichever thread sets the
// variable (exclusive), read by the accept threads and the game server's
// threads (shared); a test sees the whole old or the whole new list.
std::shared_mutex g_proxyListLock;
net::NetworkList g_proxyList;

// Never destroyed, like the default context it is registered in: exit may
// run this library's destructors after the runtime's.
ConVar<net::NetworkList>* g_proxyRanges;

void StoreProxyList(internal::ConsoleVariableEntry<net::NetworkList>* entry)
{
	// GetValue copies; take it before the lock.
	net::NetworkList value = entry->GetValue();
	std::unique_lock lock(g_proxyListLock);
	g_proxyList = std::move(value);
}

bool ListContains(const net::IpAddress& address)
{
	std::shared_lock lock(g_proxyListLock);
	return g_proxyList.Contains(address);
}
}

void RegisterProxyRangesVariable()
{
	if (g_proxyRanges)
	{
		return;
	}
	g_proxyRanges = new ConVar<net::NetworkList>(console::GetDefaultContext(), kVariableName, ConVar_None,
	                                             net::NetworkList::Parse(kDefaultProxyRanges), nullptr,
	                                             &StoreProxyList);
	// The value may have been set as text before the variable existed.
	StoreProxyList(g_proxyRanges->GetHelper().get());
}

void ShareProxyRangesVariable(console::Context* instanceContext)
{
	if (g_proxyRanges)
	{
		ShareVariableWithContext(instanceContext, kVariableName, g_proxyRanges->GetHelper());
	}
}

bool IsProxyAddress(const net::PeerAddress& address)
{
	auto ip = net::IpAddress::FromPeer(address);
	return ip && ListContains(*ip);
}

bool IsProxyAddress(std::string_view address)
{
	auto ip = net::IpAddress::Parse(address);
	return ip && ListContains(*ip);
}
}
