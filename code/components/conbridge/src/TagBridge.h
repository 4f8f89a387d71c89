#pragma once

// The tag child of the bridge's port: registers developer consoles on PPCR,
// runs their CMND lines, and forwards every console line of the ring to them.

#include "TcpServer.h"

#include <functional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace conbridge
{
class TagBridge
{
public:
	using NameVisitor = std::function<void(const std::string& name)>;
	// Calls the visitor with every registered command name, in the
	// registry's order.
	using CommandWalk = std::function<void(const NameVisitor& visit)>;
	using CommandRunner = std::function<void(const std::string& line)>;

	TagBridge(std::string commandLine, CommandWalk walkCommands, CommandRunner runCommand);

	// The tag child's connection callback.
	void Accept(const fwRefContainer<net::TcpServerStream>& stream);

	// The ring's line sink, on the console thread.
	void BroadcastConsoleLine(std::string_view channel, std::string_view text);

	void HandleChunk(net::TcpServerStream* stream, const std::vector<uint8_t>& chunk);

private:
	void Register(net::TcpServerStream* stream);
	// CVARs for the names added since the last announcement, to any
	// connection; call with m_stateMutex held.
	void AnnounceCommands(net::TcpServerStream* stream);

	const std::string m_commandLine;
	const CommandWalk m_walkCommands;
	const CommandRunner m_runCommand;

	// Guards the channel and announced-command sets; written by the console
	// thread and by registrations on the loop threads. Taken after
	// m_clientMutex when both are held.
	std::mutex m_stateMutex;
	std::set<std::string> m_channels{"Any", "font-renderer"};
	std::set<std::string> m_announcedCommands;
	// The walk that made the announced set, in walk order. Every line
	// announces, and a walk with the same sequence makes the same set, so a
	// line whose commands are unchanged costs one comparing walk instead of
	// building a set of every name.
	std::vector<std::string> m_announcedWalk;

	// Guards m_clients: exclusive for PPCR and close (loop threads), shared
	// for the broadcast (console thread). A pointer holds no reference; the
	// stream's callbacks keep it alive until its close removes it.
	std::shared_mutex m_clientMutex;
	std::set<net::TcpServerStream*> m_clients;
};
}
