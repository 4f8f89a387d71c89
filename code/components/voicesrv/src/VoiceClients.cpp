#include "VoiceClients.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ky
{
namespace
{
constexpr uint64_t kClientTimeoutMicroseconds = 60'000'000;
constexpr uint64_t kIdleMarginMilliseconds = 5'000;
}

int32_t VoiceClients::FreeSession() const
{
	for (int32_t candidate = 1; candidate < std::numeric_limits<int32_t>::max(); ++candidate)
	{
		bool taken = std::any_of(m_clients.begin(), m_clients.end(),
		                         [candidate](const VoiceClient* c) { return c->session == candidate; });
		if (!taken)
		{
			return candidate;
		}
	}
	VOICE_FATAL("Could not find a free session ID");
}

VoiceClient* VoiceClients::Create(const fwRefContainer<net::TcpServerStream>& stream)
{
	auto* client = new VoiceClient();
	client->stream = stream;
	client->tcpAddress = stream->GetPeerAddress();
	client->availableBandwidth = m_bandwidthBudget;
	TimerStart(client->lastActivity);
	TimerStart(client->connectTime);
	TimerStart(client->idleTime);
	client->session = FreeSession();
	m_clients.push_back(client);
	m_count++;

	auto* version = CreateMessage(kMsgVersion);
	auto& payload = PayloadOf<MumbleProto::Version>(version);
	payload.set_version(kServerVersion);
	payload.set_release("0.2.17");
	payload.set_os("Halvard Core");
	payload.set_os_version("Integrated Mumble server for the Halvard Framework.");
	client->Send(version);
	return client;
}

void VoiceClients::Remove(VoiceClient* client)
{
	m_clients.remove(client);
	m_count--;
	delete client;
}

VoiceClient* VoiceClients::FindBySession(int32_t session, bool authenticatedOnly) const
{
	for (auto* client : m_clients)
	{
		if (client->session == session && (client->authenticated || !authenticatedOnly))
		{
			return client;
		}
	}
	return nullptr;
}

int32_t VoiceClients::SendToAllExceptVersion(VoiceClient* except, VoiceMessage* message, uint32_t versionFilter)
{
	RetainMessage(message);
	int recipients = 0;
	for (auto* client : m_clients)
	{
		if (client == except)
		{
			continue;
		}
		if (recipients++ > 0)
		{
			RetainMessage(message);
		}
		bool passes = versionFilter == 0 || client->version >= versionFilter ||
		              ((versionFilter & 0x80000000u) && client->version < ~versionFilter);
		if (!passes)
		{
			ReleaseMessage(message);
			continue;
		}
		VOICE_LOG_DEBUG("Msg %d to %s refcount %d", message->type, client->username.value_or(""), message->refCount);
		client->Send(message);
	}
	ReleaseMessage(message);
	if (recipients == 0)
	{
		ReleaseMessage(message);
	}
	return 0;
}

int32_t VoiceClients::SendToAllExcept(VoiceClient* except, VoiceMessage* message)
{
	return SendToAllExceptVersion(except, message, 0);
}

void VoiceClients::Tick()
{
	// A stream's close frees its client at once on the closing thread. The
	// close is run on the stream's own loop thread, after the walk: a read
	// of that stream waiting for the state lock there must not find its
	// client freed under it.
	std::vector<fwRefContainer<net::TcpServerStream>> timedOut;
	for (auto* client : m_clients)
	{
		VOICE_LOG_DEBUG("Client %s BW available %d", client->username.value_or(""), client->availableBandwidth);
		client->availableBandwidth += m_bandwidthBudget;
		client->availableBandwidth = std::min(client->availableBandwidth, m_bandwidthBudget + m_bandwidthBudget / 4);
		if (TimerIsElapsed(client->lastActivity, kClientTimeoutMicroseconds))
		{
			VOICE_LOG_CLIENT_INFO(client, "Timeout, closing.");
			timedOut.push_back(client->stream);
		}
		else
		{
			// The TCP layer's own idle time-out (a few seconds, restarted by
			// each read and write) would close a voice client between its
			// pings; the minute above is the rule for voice streams.
			client->stream->ScheduleCallback([stream = client->stream] {
				stream->StartConnectionTimeout(kClientTimeoutMicroseconds / 1000 + kIdleMarginMilliseconds);
			});
		}
	}
	for (auto& stream : timedOut)
	{
		stream->ScheduleCallback([stream] { stream->Close(); });
	}
}
}
