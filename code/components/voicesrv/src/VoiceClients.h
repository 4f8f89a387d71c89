#pragma once

// The voice clients of one server, in creation order: their sessions, what
// goes to all of them, the bandwidth allowance and the idle time-out. Used
// under the voice server's state lock, but for Count().

#include "VoiceClient.h"

#include "TcpServer.h"

#include <atomic>
#include <cstdint>
#include <list>

namespace ky
{
class VoiceClients
{
public:
	VoiceClients() = default;
	VoiceClients(const VoiceClients&) = delete;
	VoiceClients& operator=(const VoiceClients&) = delete;

	// The list walked by every "each client" loop, oldest first.
	const std::list<VoiceClient*>& List() const { return m_clients; }
	// Safe without the state lock: the server-list ping reads it on svNetwork.
	int32_t Count() const { return m_count.load(); }

	// A client of the smallest free session, greeted with the server's version.
	VoiceClient* Create(const fwRefContainer<net::TcpServerStream>& stream);
	// Frees the record; what it held elsewhere is the caller's to undo first.
	void Remove(VoiceClient* client);
	VoiceClient* FindBySession(int32_t session, bool authenticatedOnly) const;

	int32_t SendToAllExcept(VoiceClient* except, VoiceMessage* message);
	// versionFilter 0: everyone; a version: those at it or later; its
	// complement (top bit set): those before it.
	int32_t SendToAllExceptVersion(VoiceClient* except, VoiceMessage* message, uint32_t versionFilter);

	// The allowance each client gains a second, from bits a second.
	void SetBandwidthLimit(int32_t bitsPerSecond) { m_bandwidthBudget = bitsPerSecond / 8; }
	int32_t BandwidthBudget() const { return m_bandwidthBudget; }

	// The once-a-second pass: each client's allowance grows by the budget,
	// and the streams of clients silent for a minute are closed on their
	// own loops.
	void Tick();

private:
	int32_t FreeSession() const;

	std::list<VoiceClient*> m_clients;
	// Written under the state lock; also read without it.
	std::atomic<int32_t> m_count = 0;
	int32_t m_bandwidthBudget = 0;
};
}
