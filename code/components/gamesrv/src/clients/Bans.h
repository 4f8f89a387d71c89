#pragma once

// The ban list at work: each server instance gets one, read from
// "bans.json" in the server's folder when the instance is made; the
// handshake refuses a player who holds a banned identifier; a new ban kicks
// every player who holds one of its identifiers at once. The list itself and
// its file are BanList.h, the console's commands BanCommands.h.

#include "clients/BanList.h"
#include "clients/Client.h"

#include "KyExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ky
{
class GameServer;
class ServerInstanceBase;

// How long TempBanPlayer bans: a day.
constexpr int64_t kTemporaryBanSeconds = 24 * 3600;

// The instance's list; null for an instance made without one.
BanList* BansOf(ServerInstanceBase* instance);

// What a connecting client is told when one of its identifiers is banned.
std::optional<std::string> BanRefusal(ServerInstanceBase* instance, const Client& client);

struct BanRequest
{
	std::vector<std::string> identifiers;
	std::string name;
	std::string reason;
	// None: for good.
	std::optional<int64_t> seconds;
	std::string by;
	// Who kicks the players it finds: a resource's name, or none for the
	// operator.
	std::string kickingResource;
};

// Adds the ban, says so on the console (and how far it is from the disk,
// when it is not safe there), and kicks every client that holds one of its
// identifiers. svMain.
KY_EXPORT void ImposeBan(GameServer& server, BanRequest request);

enum class BanChangeKind
{
	Ban,
	Lift,
};

// Says on the console what a change that did not reach the journal means
// for it; nothing for one that did.
void SayUnsaved(BanList::Saving saving, const std::string& why, BanChangeKind kind);
}
