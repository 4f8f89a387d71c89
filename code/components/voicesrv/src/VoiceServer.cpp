/*
 * Drives the voice server from the process hooks down to the freeing of a client. The start-up
 * hooks build the channels once, register a datagram handler and a TLS matcher, and start the
 * worker thread. An accepted stream becomes a client, its bytes are queued and cut into frames,
 * and complete messages go to the handler. Closing the stream is what frees the client, so code
 * that closes one must not touch the client afterwards.
 */
#include "VoiceServer.h"

#include "VoiceSettings.h"

#include "core/UdpInterceptor.h"

#include "HttpServerManager.h"
#include "ServerInstanceBase.h"
#include "SharedVariable.h"
#include "Utils.h"
#include "console/Console.h"

#include <chrono>

namespace ky
{
namespace
{
// Ticks between two purges of the UDP address cache.
constexpr int kTicksPerUdpPurge = 20;

// The stream, closed after the caller's last use of the client: the close
// callback may free the client at once on this thread.
void CloseClientStream(VoiceClient* client)
{
	// The local reference keeps the stream alive through Close, even when the callback frees the
	// client that held it.
	fwRefContainer<net::TcpServerStream> stream = client->stream;
	stream->Close();
}

// Shares the process-wide voice variables with the instance's context, so
// that `set` there (the command line, server.cfg) reaches them.
void ShareVoiceVariables(ServerInstanceBase* instance)
{
	auto context = instance->GetComponent<console::Context>();
	auto* variables = console::GetDefaultContext()->GetVariableManager();
	for (const char* name : VoiceSettings::kVariableNames)
	{
		if (auto entry = variables->FindEntryRaw(name))
		{
			ShareVariableWithContext(context.GetRef(), name, entry);
		}
	}
}
}

// Members are built in the order the class declares them, not the order written here.
VoiceServer::VoiceServer(VoiceSettings& settings)
    : m_settings(settings),
      m_codecs(m_clients, settings),
      m_relay(m_clients, m_channels),
      m_udp(m_stateLock, m_clients, m_relay, settings),
      m_handler(m_clients, m_channels, m_bans, m_codecs, m_relay, settings, m_keys)
{
}

VoiceServer::~VoiceServer() = default;

void VoiceServer::Prepare()
{
	std::lock_guard lock(m_stateLock);
	// Both start-up hooks call this, and whichever comes first does the work.
	if (m_prepared)
	{
		return;
	}
	m_channels.Build(m_settings.GetText(kConfDefaultChannel).value_or(""));
	m_clients.SetBandwidthLimit(m_settings.GetInt(kConfMaxBandwidth));
	m_prepared = true;
}

net::MultiplexPatternMatchResult VoiceServer::MatchVersionMessage(const std::vector<uint8_t>& bytes)
{
	if (bytes.size() <= kFrameHeaderSize)
	{
		return net::MultiplexPatternMatchResult::NeedMoreData;
	}
	// The first two bytes are the frame's type, and zero is Version, the message a Mumble client
	// opens with. Another protocol is refused here without waiting for a body.
	if (bytes[0] != 0 || bytes[1] != 0)
	{
		return net::MultiplexPatternMatchResult::NoMatch;
	}
	// Added in 64 bits, so a body length near the 32-bit maximum does not wrap round to a small
	// frame.
	uint64_t frameLength = uint64_t(FrameBodyLength(bytes.data())) + kFrameHeaderSize;
	if (bytes.size() < frameLength)
	{
		return net::MultiplexPatternMatchResult::NeedMoreData;
	}
	MumbleProto::Version version;
	return version.ParseFromArray(bytes.data() + kFrameHeaderSize, int(frameLength - kFrameHeaderSize))
	           ? net::MultiplexPatternMatchResult::Match
	           : net::MultiplexPatternMatchResult::NoMatch;
}

void VoiceServer::OnConnection(fwRefContainer<net::TcpServerStream> stream)
{
	std::string host = stream->GetPeerAddress().GetHost();
	VoiceClient* client;
	{
		std::lock_guard lock(m_stateLock);
		int32_t limit = m_settings.MaxClientsPerHost();
		auto it = m_connectionsPerHost.find(host);
		// With the default limit of 32, a host's 32nd connection finds a count of 31 and passes;
		// the 33rd finds 32 and is closed.
		if (it != m_connectionsPerHost.end() && it->second >= limit)
		{
			console::Printf("voicesrv",
			                "IP %s already has %d Mumble connections active, rejecting client. This limit can be "
			                "changed using the mumble_maxClientsPerIP ConVar.\n",
			                host, limit);
			// Left open, the stream would sit with the TCP layer unserved.
			stream->Close();
			return;
		}
		m_connectionsPerHost[host]++;
		client = m_clients.Create(stream);
	}
	// Set only on an accepted stream, so a rejected one does not reach OnClose and lower a count
	// it did not raise. The raw client pointer holds good until OnClose frees the client.
	stream->SetReadCallback([this, client](const std::vector<uint8_t>& bytes) { OnTcpData(client, bytes); });
	stream->SetCloseCallback([this, client] { OnClose(client); });
}

void VoiceServer::OnTcpData(VoiceClient* client, const std::vector<uint8_t>& bytes)
{
	std::lock_guard lock(m_stateLock);
	TimerRestart(client->lastActivity);
	auto& queue = client->receiveQueue;
	// Tested before the append, so the queue does not grow past the limit even for a moment.
	if (queue.size() + bytes.size() > kMaxReceiveQueue)
	{
		CloseClientStream(client);
		return;
	}
	queue.insert(queue.end(), bytes.begin(), bytes.end());

	while (queue.size() > kFrameHeaderSize)
	{
		uint8_t header[kFrameHeaderSize];
		std::copy_n(queue.begin(), kFrameHeaderSize, header);
		uint64_t frameLength = uint64_t(FrameBodyLength(header)) + kFrameHeaderSize;
		// An incomplete frame stays queued, and the next read starts again from its header.
		if (queue.size() < frameLength)
		{
			break;
		}
		// Nothing above kMaxFrameSize reaches the copy into receiveBuffer. The address is logged
		// before the close, since the client may be gone after it.
		if (frameLength > kMaxFrameSize)
		{
			queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(frameLength));
			VOICE_LOG_WARN("Too big message received (%d bytes). Playing safe and disconnecting client %s",
			               int(frameLength), client->tcpAddress.ToString());
			CloseClientStream(client);
			return;
		}
		std::copy_n(queue.begin(), frameLength, client->receiveBuffer.begin());
		queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(frameLength));
		client->receiveCount = frameLength;
		if (auto* message = ReadMessageFrame(client->receiveBuffer.data(), frameLength))
		{
			m_handler.Handle(client, message);
		}
		client->receiveCount = 0;
	}

	// A handler's request to close waits until the loop is done, because the close may free the
	// queue the loop is reading.
	if (client->closeRequested)
	{
		CloseClientStream(client);
	}
}

void VoiceServer::OnClose(VoiceClient* client)
{
	std::lock_guard lock(m_stateLock);
	// The UDP address and the host text are read from the client, so both steps come before
	// FreeClient.
	m_udp.ForgetAddress(client->udpAddress);
	auto it = m_connectionsPerHost.find(client->tcpAddress.GetHost());
	if (it != m_connectionsPerHost.end())
	{
		// The last connection removes the entry, so the map holds only hosts with open
		// connections.
		if (it->second <= 1)
		{
			m_connectionsPerHost.erase(it);
		}
		else
		{
			it->second--;
		}
	}
	FreeClient(client);
}

void VoiceServer::FreeClient(VoiceClient* client)
{
	// Copied now because the client no longer exists when the codec check at the end needs it.
	bool wasAuthenticated = client->authenticated;
	if (wasAuthenticated)
	{
		int32_t removed = m_channels.Leave(client);
		if (removed >= 0)
		{
			auto* remove = CreateMessage(kMsgChannelRemove);
			PayloadOf<MumbleProto::ChannelRemove>(remove).set_channel_id(removed);
			m_clients.SendToAllExcept(client, remove);
		}
		auto* userRemove = CreateMessage(kMsgUserRemove);
		PayloadOf<MumbleProto::UserRemove>(userRemove).set_session(client->session);
		m_clients.SendToAllExcept(client, userRemove);
	}

	client->DropQueued();
	client->voiceTargets.Clear();
	client->ClearTokens();
	m_channels.Listeners().DropSession(client->session);
	m_clients.Remove(client);

	if (wasAuthenticated)
	{
		// Runs after the removal, so the departed client no longer weighs in the choice.
		m_codecs.Check(nullptr);
	}
}

void VoiceServer::Tick()
{
	std::lock_guard lock(m_stateLock);
	m_clients.Tick();
	m_bans.PruneExpired();
}

// Starts the tick one second after the previous wait began.
void VoiceServer::Work(std::stop_token stop)
{
	SetThreadName(-1, "[Mumble] Worker thread");
	auto next = std::chrono::steady_clock::now();
	int ticks = 0;
	for (;;)
	{
		// The deadline moves on from its own earlier value, not from now, so the time a tick takes
		// is not added to the period.
		next += std::chrono::seconds(1);
		if (SleepUntilStopped(stop, next))
		{
			return;
		}
		// Held over the purge as well, which clears failure counts that this lock guards. Tick
		// locks it again, which the recursive mutex allows.
		std::lock_guard lock(m_stateLock);
		Tick();
		// The count passes 20 on the 21st tick, which purges and starts again from zero.
		if (++ticks > kTicksPerUdpPurge)
		{
			m_udp.PurgeAddressCache();
			ticks = 0;
		}
	}
}

bool VoiceServer::Disabled()
{
	// The variable is read once and the answer kept, so a later change cannot make the two hooks
	// disagree.
	if (!m_disabled)
	{
		m_disabled = m_settings.DisableServer();
	}
	return *m_disabled;
}

bool VoiceServer::OnServerCreate(ServerInstanceBase* instance)
{
	if (Disabled())
	{
		return true;
	}
	Prepare();
	// The game server made it earlier in this creation; the registry's
	// lookup ends the process when it did not.
	fwRefContainer<UdpInterceptor> interceptor = instance->GetComponent<UdpInterceptor>();
	// The handler captures a raw pointer, since a counted one would let the interceptor keep
	// itself alive through its own handler.
	interceptor->AddInterceptor([this, raw = interceptor.GetRef()](const net::PeerAddress& from, const uint8_t* data,
	                                                             size_t length, std::chrono::milliseconds waited,
	                                                             bool* taken) {
		return m_udp.OnPacket(raw, from, data, length, waited, taken);
	});
	return true;
}

bool VoiceServer::OnTlsMultiplex(fwRefContainer<net::MultiplexTcpServer> multiplexer)
{
	if (Disabled())
	{
		return true;
	}
	Prepare();
	auto server = multiplexer->CreateServer(&VoiceServer::MatchVersionMessage);
	server->SetConnectionCallback([this](fwRefContainer<net::TcpServerStream> stream) { OnConnection(stream); });
	// The hook may run for more than one multiplexer, but they share one worker.
	if (!m_workerStarted)
	{
		m_workerStarted = true;
		m_worker.Start([this](std::stop_token stop) { Work(std::move(stop)); });
	}
	return true;
}

void VoiceServer::ConnectHooks()
{
	HttpServerManager::OnCreateTlsMultiplex.Connect(
	    [this](fwRefContainer<net::MultiplexTcpServer> multiplexer) { return OnTlsMultiplex(multiplexer); }, 0);
	// Order 0 hands over the instance and shares the variables; order 999 is for the step that
	// reads them and needs the interceptor to exist.
	ServerInstanceBase::OnServerCreate.Connect(
	    [this](ServerInstanceBase* instance) {
		    m_settings.SetServerInstance(instance);
		    ShareVoiceVariables(instance);
		    return true;
	    },
	    0);
	ServerInstanceBase::OnServerCreate.Connect([this](ServerInstanceBase* instance) { return OnServerCreate(instance); },
	                                           999);
}
}
