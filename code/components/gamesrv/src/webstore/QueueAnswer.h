#pragma once

// The webstore's answer to GET {url}/queue, read whole before anything of
// it runs:
//   {"next_check": S, "commands": [{"id": N, "command": TEXT,
//     "player": {"identifier": ID, "name": NAME} or null,
//     "online_only": BOOL, "delay_seconds": D}]}
// "next_check" (60 when absent, kept within 10..3600), "player" (none),
// "online_only" (false) and "delay_seconds" (0) may be left out; everything
// else that is missing, of another kind or out of its range makes the
// whole answer malformed, with a reason that names the command. An id
// listed again is served as first listed; the later entries are left out.
// No answer, whatever its bytes, throws out of here.

#include "KyExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ky
{
struct WebstorePlayer
{
	std::string identifier;
	std::string name;
};

struct WebstoreCommand
{
	int64_t id = 0;
	std::string text;
	std::optional<WebstorePlayer> player;
	bool onlineOnly = false;
	int64_t delayMs = 0;
};

struct QueueAnswer
{
	int64_t nextCheckMs = 0;
	// Each id once.
	std::vector<WebstoreCommand> commands;
	// The ids listed more than once, each once, in the order met.
	std::vector<int64_t> duplicates;
};

// The answer; nothing, with why it is malformed, when it is.
KY_EXPORT std::optional<QueueAnswer> ParseQueueAnswer(std::string_view body, std::string* error);

// The body of DELETE {url}/queue: {"ids": [N, ...]}.
KY_EXPORT std::string ReportBody(const std::vector<int64_t>& ids);
}
