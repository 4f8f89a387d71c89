#pragma once

// ky::Heartbeat: the server-list heartbeat of one game server, which holds
// it for its life. Every three minutes, and soon after players join or
// leave, the frame announces the server to each master in
// `sv_master1`..`sv_master3`: an http(s) master gets a JSON document
// describing the server, an old-style master ("host[:port]") a one-line
// datagram. The built-in listing address gets one document per round,
// public only when a master setting names it and no script has flagged the
// server private.
//
// Nothing leaves the machine for the listing while `sv_sessionId` or
// `sv_secret` is unset. `sv_secret` is also the key of the connection
// tickets, so it only goes to https:// masters.
//
// Threads: the round runs on svMain in the frame; the master resolver on a
// thread the heartbeat owns, from the end of the configuration until the
// instance is asked to quit or the heartbeat goes, which stop and join it;
// POST completions on the HTTP client's loop, where they only print.

#include "core/GameServerParts.h"
#include "PeerAddress.h"

#include "console/ConsoleCommand.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ky
{
class GameServer;

class Heartbeat final : public HeartbeatPart
{
public:
	// While the server attaches: the `heartbeat` command, and the resolver's
	// start and stop.
	explicit Heartbeat(GameServer& server);
	~Heartbeat() override;

	int64_t ScheduleSoon() override;
	void RunDue() override;
	void FlagAsPrivate(bool flagged) override { m_flaggedPrivate = flagged; }

private:
	// Posts the server's listing document to an http(s) master.
	void SendListing(const std::string& url, bool isPrivate);

	// Once the configuration and the command line have run, so that its
	// first pass sees the masters they set.
	void StartResolver();
	void StopResolver();
	void RunResolver();

	GameServer& m_server;
	std::unique_ptr<ConsoleCommand> m_command;

	// msec of the next round; 0 sends one at the next frame.
	std::atomic<int64_t> m_nextTime{0};
	// Set by scripts on any thread, read by the round.
	std::atomic<bool> m_flaggedPrivate{false};

	// Old-style master addresses by setting text: written by the resolver,
	// read by the frame, both under the mutex.
	std::mutex m_cacheMutex;
	std::map<std::string, net::PeerAddress> m_cache;

	// The resolver and what wakes it to stop; started and stopped on the
	// thread that runs the instance's events.
	std::mutex m_stopMutex;
	std::condition_variable m_stopSignal;
	bool m_stopping = false;
	std::thread m_resolver;
};
}
