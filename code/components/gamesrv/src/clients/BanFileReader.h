#pragma once

// Reads the text of a ban file entry by entry, so that one bad entry, or a
// file cut short, costs only what is bad:
//
//     {"nextId": 3, "bans": [{...}, {...}]}
//
// Each entry that meets the rules (BanEntry.h) is taken; one that does not
// is refused alone, named by its place and its number ("bans[2] (#17)"); a
// file cut short or broken keeps every entry before the fault. A number
// that two entries hold is taken for the first. Text that is not UTF-8 is
// read with U+FFFD in its place.

#include "clients/Ban.h"

#include "KyExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ky
{
struct BanFileReading
{
	std::vector<Ban> bans;
	// The file's "nextId", when it is a number a ban may have.
	std::optional<uint64_t> nextId;
	// What was refused or could not be read, each with its place.
	std::vector<std::string> errors;
	// What was put right, each with its place.
	std::vector<std::string> warnings;

	// Whether every byte was taken as it is: when not, the file as it was
	// must be kept before it is replaced.
	bool Whole() const { return errors.empty() && warnings.empty(); }
};

KY_EXPORT BanFileReading ReadBanFile(std::string_view text);
}
