#pragma once

// ky::UdpInterceptor: a server instance's hook into its game UDP sockets
// for protocols that share them (the voice server). Datagrams that are not
// out-of-band queries go through the interceptors in order until one
// returns false; an interceptor that takes a datagram sets the result flag.
// Each is told how long the datagram waited since it reached the socket, so
// that one for which late is worthless (voice) can drop it.
// Send puts a raw datagram out through every game socket.
//
// Threads: interceptors are added during start-up and called on svNetwork;
// Send may be called from any thread once the game server gave its send
// function (once, at its first received datagram). Send takes no lock: a
// relay calls it for every copy to every listener, and the function never
// changes once given.

#include "KyExport.h"
#include "PeerAddress.h"
#include "Registry.h"
#include "fwRefCountable.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

namespace ky
{
class KY_EXPORT UdpInterceptor : public fwRefCountable
{
public:
	using Interceptor = std::function<bool(const net::PeerAddress& from, const uint8_t* data, size_t length,
	                                       std::chrono::milliseconds waited, bool* taken)>;
	using SendFunction = std::function<void(const net::PeerAddress& to, std::string_view data)>;

	void AddInterceptor(Interceptor&& interceptor) { m_interceptors.push_back(std::move(interceptor)); }

	// svNetwork: whether an interceptor took the datagram.
	bool Intercept(const net::PeerAddress& from, const uint8_t* data, size_t length,
	               std::chrono::milliseconds waited) const
	{
		bool taken = false;
		for (const Interceptor& interceptor : m_interceptors)
		{
			if (!interceptor(from, data, length, waited, &taken))
			{
				break;
			}
		}
		return taken;
	}

	// The first function given is kept; a later one changes nothing.
	void SetSendFunction(SendFunction&& send)
	{
		std::call_once(m_sendGiven, [&] {
			m_send = std::move(send);
			m_sendReady.store(true, std::memory_order_release);
		});
	}

	// Nothing is sent before the game server gave its send function.
	void Send(const net::PeerAddress& to, std::string_view data)
	{
		if (m_sendReady.load(std::memory_order_acquire))
		{
			m_send(to, data);
		}
	}

private:
	std::vector<Interceptor> m_interceptors;
	// Written once, before m_sendReady is set; read by any thread after it.
	std::once_flag m_sendGiven;
	std::atomic<bool> m_sendReady{false};
	SendFunction m_send;
};
}

DECLARE_INSTANCE_TYPE(ky::UdpInterceptor)
