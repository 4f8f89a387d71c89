#pragma once

// Where the ban list finds the bans of a joining player in time that does
// not grow with the list: each identifier a ban holds is filed under its
// key (BanAddress.h), and a player's address is looked up once for each
// prefix length some range ban has (at most 33 looks for IPv4, 129 for
// IPv6), whatever the number of bans.
//
// Threads: none of its own; BanList's mutex guards it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ky
{
class BanIndex
{
public:
	void Add(uint64_t number, const std::vector<std::string>& identifiers);
	void Remove(uint64_t number, const std::vector<std::string>& identifiers);

	// The numbers of the bans that take in any of a player's identifiers,
	// ended ones too; a number may come more than once.
	std::vector<uint64_t> Covering(const std::vector<std::string>& identifiers) const;

	// The numbers of the bans that hold the identifier itself (a range by
	// its own text, not the addresses in it).
	std::vector<uint64_t> Holding(std::string_view identifier) const;

private:
	void Look(const std::string& key, std::vector<uint64_t>* found) const;

	std::unordered_map<std::string, std::vector<uint64_t>> m_byKey;
	// How many filed keys have each prefix length, for IPv4 and for IPv6.
	std::array<std::array<size_t, 129>, 2> m_prefixes{};
};
}
