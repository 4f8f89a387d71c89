// The ban list's readers of its file and of its journal, and the scan of
// the numbers a file holds. Besides memory safety:
//   - every ban either reader takes meets the rules: a number from 1 to the
//     highest a ban may have, one identifier or more, none of them empty;
//   - the file's reader takes no number twice;
//   - the scan of the same bytes finds a number at least as high as every
//     one taken, so no number a file holds can be given again.

#include "clients/BanFileReader.h"
#include "clients/BanJournal.h"
#include "clients/BanNumbers.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

namespace
{
void Check(bool condition)
{
	if (!condition)
	{
		std::abort();
	}
}

void CheckTaken(const ky::Ban& ban, uint64_t scanned)
{
	Check(ban.id >= 1 && ban.id <= ky::kMostBanNumber);
	Check(ban.id <= scanned);
	Check(!ban.identifiers.empty());
	for (const std::string& identifier : ban.identifiers)
	{
		Check(!identifier.empty());
	}
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view text(reinterpret_cast<const char*>(data), size);
	ky::BanNumberScan scan;
	scan.Feed(text);
	scan.Feed(" ");

	std::set<uint64_t> numbers;
	for (const ky::Ban& ban : ky::ReadBanFile(text).bans)
	{
		CheckTaken(ban, scan.Highest());
		Check(numbers.insert(ban.id).second);
	}
	for (const ky::BanChange& change : ky::ReadBanJournal(text).changes)
	{
		Check(change.ban.has_value() != !change.lifted.empty());
		if (change.ban)
		{
			CheckTaken(*change.ban, scan.Highest());
		}
	}
	return 0;
}
