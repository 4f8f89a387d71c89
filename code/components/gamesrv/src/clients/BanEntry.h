#pragma once

// One ban as the file holds it, and the rules an entry read back must meet.
//
//     {"id": 2, "identifiers": ["ip:192.0.2.1"], "name": "ann",
//      "reason": "cheating", "since": 1714563600, "until": 1714650000,
//      "by": "console"}
//
// What decides whom a ban refuses and until when ("id", "identifiers",
// "until") must be right, or the entry is refused on its own. What only
// describes it ("name", "reason", "since", "by") is put right when it is of
// the wrong kind, so a ban is never lifted over its wording; the reading says
// what was put right.

#include "clients/Ban.h"

#include "KyExport.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ky
{
KY_EXPORT nlohmann::json BanToJson(const Ban& ban);

struct BanEntryReading
{
	// None: the entry is refused, for the reason in `refusal`.
	std::optional<Ban> ban;
	// The entry's own number, when it has one that can be read (a refused
	// entry's too).
	std::optional<uint64_t> number;
	std::string refusal;
	// One text per member put right, saying what it was and what it is now.
	std::vector<std::string> mended;
};

KY_EXPORT BanEntryReading ReadBanEntry(const nlohmann::json& entry);

// A value as an operator would find it in the file, cut to a few dozen
// characters.
KY_EXPORT std::string ShownJson(const nlohmann::json& value);
}
