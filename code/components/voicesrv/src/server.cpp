#include "server.h"

#include "channel.h"
#include "client.h"
#include "conf.h"
#include "handler.h"
#include "log.h"
#include "messages.h"
#include "udp.h"

#include "core/UdpInterceptor.h"

#include "HttpServerManager.h"
#include "OwnedThread.h"
#include "ServerInstanceBase.h"
#include "SharedVariable.h"
#include "Utils.h"
#include "console/ConVar.h"
#include "console/Console.h"

#include <chrono>
#include <optional>
#include <thread>

namespace
{
// Process-wide, created once at component initialisation and never freed.
ConVar<bool>* g_disableServer = nullptr;
ConVar<int>* g_maxClientsPerIp = nullptr;

// Guarded by serverLock.
std::map<std::string, int32_t> g_connectionsPerIp;

// Decided by the first start-up hook, on the instance-creating thread;
// both hooks follow it. Only that thread reads or writes these.
std::optional<bool> g_disabled;
bool g_initialised = false;

bool VoiceServerDisabled()
{
	if (!g_disabled)
	{
		g_disabled = g_disableServer && g_disableServer->GetValue();
	}
	return *g_disabled;
}

// Ticks between two purges of the UDP address cache.
constexpr int kTicksPerUdpPurge = 20;

// Starts the tick one second after the previous wait began.
void MumbleWorkerThread(std::stop_token stop)
{
	SetThreadName(-1, "[Mumble] Worker thread");
	auto next = std::chrono::steady_clock::now();
	int ticks = 0;
	for (;;)
	{
		next += std::chrono::seconds(1);
		if (ky::SleepUntilStopped(stop, next))
		{
			return;
		}
		std::lock_guard lock(ServerLock());
		TickClients();
		if (++ticks > kTicksPerUdpPurge)
		{
			PurgeUdpAddressCache();
			ticks = 0;
		}
	}
}

// The stream, closed after the caller's last use of the client: the close
// callback may free the client at once on this thread.
void CloseClientStream(VoiceClient* client)
{
	fwRefContainer<net::TcpServerStream> stream = client->stream;
	stream->Close();
}

// Shares the process-wide voice variables with the instance's context, so
// that `set` there (the command line, server.cfg) reaches them.
void ShareVoiceVariables(ky::ServerInstanceBase* instance)
{
	auto context = instance->GetComponent<console::Context>();
	auto* variables = console::GetDefaultContext()->GetVariableManager();
	for (const char* name : {"mumble_disableServer", "mumble_maxClientsPerIP", "mumble_adminPass", "mumble_logLevel"})
	{
		if (auto entry = variables->FindEntryRaw(name))
		{
			ky::ShareVariableWithContext(context.GetRef(), name, entry);
		}
	}
}
}

std::recursive_mutex& ServerLock()
{
	static std::recursive_mutex serverLock;
	return serverLock;
}

const std::map<std::string, int32_t>& ConnectionsPerIp()
{
	return g_connectionsPerIp;
}

net::MultiplexPatternMatchResult MatchMumbleVersionMessage(const std::vector<uint8_t>& bytes)
{
	if (bytes.size() <= kFrameHeaderSize)
	{
		return net::MultiplexPatternMatchResult::NeedMoreData;
	}
	if (bytes[0] != 0 || bytes[1] != 0)
	{
		return net::MultiplexPatternMatchResult::NoMatch;
	}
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

void OnMumbleConnection(fwRefContainer<net::TcpServerStream> stream)
{
	std::string host = stream->GetPeerAddress().GetHost();
	VoiceClient* client;
	{
		std::lock_guard lock(ServerLock());
		int32_t limit = g_maxClientsPerIp ? g_maxClientsPerIp->GetValue() : 32;
		auto it = g_connectionsPerIp.find(host);
		if (it != g_connectionsPerIp.end() && it->second >= limit)
		{
			console::Printf("voicesrv",
			                "IP %s already has %d Mumble connections active, rejecting client. This limit can be "
			                "changed using the mumble_maxClientsPerIP ConVar.\n",
			                host, limit);
			// Left open, the stream would sit with the TCP layer unserved.
			stream->Close();
			return;
		}
		g_connectionsPerIp[host]++;
		client = CreateClient(stream);
	}
	stream->SetReadCallback([client](const std::vector<uint8_t>& bytes) { OnMumbleTcpData(client, bytes); });
	stream->SetCloseCallback([client] { OnMumbleClose(client); });
}

void OnMumbleTcpData(VoiceClient* client, const std::vector<uint8_t>& bytes)
{
	std::lock_guard lock(ServerLock());
	TimerRestart(client->lastActivity);
	auto& queue = client->receiveQueue;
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
		if (queue.size() < frameLength)
		{
			break;
		}
		if (frameLength > kMaxFrameSize)
		{
			queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(frameLength));
			Log_warn("Too big message received (%d bytes). Playing safe and disconnecting client %s", int(frameLength),
			         client->tcpAddress.ToString());
			CloseClientStream(client);
			return;
		}
		std::copy_n(queue.begin(), frameLength, client->receiveBuffer.begin());
		queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(frameLength));
		client->receiveCount = frameLength;
		if (auto* message = Msg_networkToMessage(client->receiveBuffer.data(), frameLength))
		{
			HandleClientMessage(client, message);
		}
		client->receiveCount = 0;
	}

	if (client->closeRequested)
	{
		CloseClientStream(client);
	}
}

void OnMumbleClose(VoiceClient* client)
{
	std::lock_guard lock(ServerLock());
	ForgetUdpAddress(client->udpAddress);
	auto it = g_connectionsPerIp.find(client->tcpAddress.GetHost());
	if (it != g_connectionsPerIp.end())
	{
		if (it->second <= 1)
		{
			g_connectionsPerIp.erase(it);
		}
		else
		{
			it->second--;
		}
	}
	FreeClient(client);
}

void RunVoiceSetUpOnce()
{
	std::lock_guard lock(ServerLock());
	if (g_initialised)
	{
		return;
	}
	InitChannelsFromConfig();
	UpdateBandwidthLimit();
	g_initialised = true;
}

void CreateTransportConVars()
{
	auto* context = console::GetDefaultContext();
	g_disableServer = new ConVar<bool>(context, "mumble_disableServer", ConVar_None, false);
	g_maxClientsPerIp = new ConVar<int>(context, "mumble_maxClientsPerIP", ConVar_None, 32);
}

bool OnVoiceServerCreate(ky::ServerInstanceBase* instance)
{
	if (VoiceServerDisabled())
	{
		return true;
	}
	RunVoiceSetUpOnce();
	// The game server made it earlier in this creation; the registry's
	// lookup ends the process when it did not.
	fwRefContainer<ky::UdpInterceptor> interceptor = instance->GetComponent<ky::UdpInterceptor>();
	interceptor->AddInterceptor(
	    [raw = interceptor.GetRef()](const net::PeerAddress& from, const uint8_t* data, size_t length,
	                                 std::chrono::milliseconds waited,
	                                 bool* taken) { return OnMumbleUdpPacket(raw, from, data, length, waited, taken); });
	return true;
}

bool OnVoiceTlsMultiplex(fwRefContainer<net::MultiplexTcpServer> multiplexer)
{
	if (VoiceServerDisabled())
	{
		return true;
	}
	RunVoiceSetUpOnce();
	auto server = multiplexer->CreateServer(&MatchMumbleVersionMessage);
	server->SetConnectionCallback(&OnMumbleConnection);
	// Process-wide, like the clients it ticks; made here, after every static
	// it reads, so that it is stopped and joined at exit before they go.
	static ky::OwnedThread worker(&MumbleWorkerThread);
	return true;
}

void ConnectVoiceServerHooks()
{
	ky::HttpServerManager::OnCreateTlsMultiplex.Connect(&OnVoiceTlsMultiplex, 0);
	ky::ServerInstanceBase::OnServerCreate.Connect(
	    [](ky::ServerInstanceBase* instance) {
		    SetSettingsServerInstance(instance);
		    ShareVoiceVariables(instance);
		    return true;
	    },
	    0);
	ky::ServerInstanceBase::OnServerCreate.Connect(&OnVoiceServerCreate, 999);
}
