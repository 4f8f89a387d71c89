#pragma once

// The tag child of the bridge's port: registers developer consoles on PPCR,
// runs their CMND lines, and forwards every console line of the ring to them.
// Each registered console is sent every command name (CVAR) once: at its
// registration all names known then, later each name added since it was
// last served, whichever console that was.

#include "TcpServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <span>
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

private:
	// What one registered console has been told of the commands.
	struct ConsoleCommands
	{
		// The names as of the last announcement to this console.
		std::set<std::string> announced;
		// The command generation those names are of.
		uint64_t generation = 0;
	};

	void HandleMessage(net::TcpServerStream* stream, std::span<const uint8_t> message);
	void Register(net::TcpServerStream* stream);
	// Brings m_commands up to date with the registry; call with
	// m_stateMutex held.
	void RefreshCommands();
	// CVARs for the names the console has not been sent; call with
	// m_stateMutex held, after RefreshCommands.
	void AnnounceCommands(net::TcpServerStream* stream, ConsoleCommands& told);

	const std::string m_commandLine;
	const CommandWalk m_walkCommands;
	const CommandRunner m_runCommand;

	// Guards the channel set, the command names and every console's
	// ConsoleCommands; written by the console thread and by registrations on
	// the loop threads. Taken after m_clientMutex when both are held.
	std::mutex m_stateMutex;
	std::set<std::string> m_channels{"Any", "font-renderer"};
	// The registry's names as of the last walk, sorted, and that walk in
	// walk order: every line walks the registry, and a walk with the same
	// sequence makes the same set, so an unchanged registry costs one
	// comparing walk per line instead of a set of every name.
	std::set<std::string> m_commands;
	std::vector<std::string> m_commandWalk;
	// Counts the changes of m_commands; 0 before the first walk.
	uint64_t m_commandGeneration = 0;

	// Guards the membership of m_clients: exclusive for PPCR and close (loop
	// threads), shared for the broadcast (console thread). A pointer holds
	// no reference; the stream's callbacks keep it alive until its close
	// removes it.
	std::shared_mutex m_clientMutex;
	std::map<net::TcpServerStream*, ConsoleCommands> m_clients;
};
}
