#pragma once

// The spine of the voice server: the pattern that recognises a Mumble
// client among the TLS streams of the shared port, accepting connections
// with the per-host limit, cutting the byte stream into frames, and the
// once-a-second worker.
//
// Locking: serverLock guards all voice state (clients, channels, bans,
// codec state, the per-host counts). Every TCP callback, the worker tick and
// the script natives hold it for their whole run. It is re-entrant because
// closing a stream from inside a handler runs that stream's close callback
// on the same thread.

#include "MultiplexTcpServer.h"
#include "TcpServer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct VoiceClient;

namespace ky
{
class ServerInstanceBase;
}

// Owned by this module; taken by the TCP loop threads, the worker thread
// and the main thread (natives).
std::recursive_mutex& ServerLock();

net::MultiplexPatternMatchResult MatchMumbleVersionMessage(const std::vector<uint8_t>& bytes);

void OnMumbleConnection(fwRefContainer<net::TcpServerStream> stream);
void OnMumbleTcpData(VoiceClient* client, const std::vector<uint8_t>& bytes);
void OnMumbleClose(VoiceClient* client);

// The channels and the bandwidth budget, once per process.
void RunVoiceSetUpOnce();

// Open voice connections by host text; guarded by serverLock.
const std::map<std::string, int32_t>& ConnectionsPerIp();

constexpr size_t kMaxReceiveQueue = 26'214'400;

// The two start-up hooks and the convars they read.
void CreateTransportConVars();
void ConnectVoiceServerHooks();
bool OnVoiceServerCreate(ky::ServerInstanceBase* instance);
bool OnVoiceTlsMultiplex(fwRefContainer<net::MultiplexTcpServer> multiplexer);
