#pragma once

// The voice server: all the voice state of the process in one object, and
// the spine that drives it. It recognises a Mumble client among the TLS
// streams of the shared port, accepts connections within the per-host
// limit, cuts each byte stream into frames for the protocol state machine,
// takes voice datagrams from the game socket, and runs the once-a-second
// worker.
//
// Threads and locks, by owner:
// - m_stateLock (this object) guards all voice state: the clients, the
//   channels, the bans, the codec choice, the per-host counts and the UDP
//   failure counts. Every TCP callback (on its loop thread), the worker
//   tick and the script natives (on svMain) hold it for their whole run, a
//   voice datagram (on svNetwork) once the address cache let it through.
//   It is re-entrant because closing a stream from inside a handler runs
//   that stream's close callback on the same thread.
// - The channel listener registry and the UDP address cache have locks of
//   their own, inner to m_stateLock; the key source has its own too.
// - m_worker (this object) is the worker thread, started by the first TLS
//   multiplexer hook and stopped and joined when the server is destroyed,
//   before any state it reads.
// - The start-up decisions (disabled, prepared) belong to the
//   instance-creating thread.

#include "CodecChoice.h"
#include "VoiceBans.h"
#include "VoiceChannels.h"
#include "VoiceClients.h"
#include "VoiceHandler.h"
#include "VoiceKeySource.h"
#include "VoiceRelay.h"
#include "VoiceUdp.h"

#include "MultiplexTcpServer.h"
#include "OwnedThread.h"
#include "TcpServer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ky
{
class ServerInstanceBase;
class VoiceSettings;

constexpr size_t kMaxReceiveQueue = 26'214'400;

class VoiceServer
{
public:
	// The settings outlive the server.
	explicit VoiceServer(VoiceSettings& settings);
	~VoiceServer();
	VoiceServer(const VoiceServer&) = delete;
	VoiceServer& operator=(const VoiceServer&) = delete;

	// The channels and the bandwidth budget, once.
	void Prepare();

	// The transport, on the TCP loop threads.
	static net::MultiplexPatternMatchResult MatchVersionMessage(const std::vector<uint8_t>& bytes);
	void OnConnection(fwRefContainer<net::TcpServerStream> stream);
	void OnTcpData(VoiceClient* client, const std::vector<uint8_t>& bytes);
	void OnClose(VoiceClient* client);

	// One pass of the once-a-second worker, under the state lock: the
	// clients' allowances and time-outs, and the bans whose time is up.
	void Tick();

	// The start-up hooks of the process, on the instance-creating thread.
	void ConnectHooks();
	bool OnServerCreate(ServerInstanceBase* instance);
	bool OnTlsMultiplex(fwRefContainer<net::MultiplexTcpServer> multiplexer);

	std::recursive_mutex& StateLock() { return m_stateLock; }
	VoiceSettings& Settings() { return m_settings; }
	VoiceClients& Clients() { return m_clients; }
	VoiceChannels& Channels() { return m_channels; }
	VoiceBans& Bans() { return m_bans; }
	CodecChoice& Codecs() { return m_codecs; }
	VoiceUdp& Udp() { return m_udp; }
	// Open voice connections by host text.
	const std::map<std::string, int32_t>& ConnectionsPerHost() const { return m_connectionsPerHost; }

private:
	// Decided by the first start-up hook; both hooks follow it.
	bool Disabled();
	void Work(std::stop_token stop);
	// Undoes what the client held (its channel, its listening, the codec
	// choice it weighed in) and frees it.
	void FreeClient(VoiceClient* client);

	VoiceSettings& m_settings;
	VoiceKeySource m_keys;
	std::recursive_mutex m_stateLock;
	VoiceClients m_clients;
	VoiceChannels m_channels;
	VoiceBans m_bans;
	CodecChoice m_codecs;
	VoiceRelay m_relay;
	VoiceUdp m_udp;
	VoiceHandler m_handler;
	std::map<std::string, int32_t> m_connectionsPerHost;

	std::optional<bool> m_disabled;
	bool m_prepared = false;
	bool m_workerStarted = false;
	// Last: stopped and joined first.
	OwnedThread m_worker;
};
}
