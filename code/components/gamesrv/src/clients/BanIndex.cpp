/*
 * Files each ban's number under the keys of its identifiers and finds it again by key. Add and
 * Remove keep the key map and the prefix counts in step, and Covering relies on those counts to
 * skip prefix lengths that no filed ban has. Remove must be given the identifiers that Add was
 * given, or numbers stay behind.
 */
#include "clients/BanIndex.h"

#include "clients/BanAddress.h"

#include <algorithm>

namespace ky
{
namespace
{
// A ban's keys, each once however often it holds it.
std::vector<std::string> KeysOf(const std::vector<std::string>& identifiers)
{
	std::vector<std::string> keys;
	for (const std::string& identifier : identifiers)
	{
		keys.push_back(BanKey(identifier));
	}
	std::sort(keys.begin(), keys.end());
	keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
	return keys;
}

// The count of the key's prefix length; none for a key of no address.
size_t* PrefixCount(std::array<std::array<size_t, 129>, 2>& counts, const std::string& key)
{
	auto address = ParseBanAddress(key);
	// Two bans on one range count as 2, so lifting one leaves the range still looked up.
	return address ? &counts[address->v6 ? 1 : 0][address->prefix] : nullptr;
}
}

// Nothing here checks for a number filed already, so a ban is to be added once.
void BanIndex::Add(uint64_t number, const std::vector<std::string>& identifiers)
{
	for (const std::string& key : KeysOf(identifiers))
	{
		m_byKey[key].push_back(number);
		if (size_t* count = PrefixCount(m_prefixes, key))
		{
			++*count;
		}
	}
}

void BanIndex::Remove(uint64_t number, const std::vector<std::string>& identifiers)
{
	for (const std::string& key : KeysOf(identifiers))
	{
		auto found = m_byKey.find(key);
		if (found == m_byKey.end())
		{
			continue;
		}
		auto& numbers = found->second;
		auto removed = std::remove(numbers.begin(), numbers.end(), number);
		// A number not filed under this key must not lower the count, which could wrap below zero.
		if (removed == numbers.end())
		{
			continue;
		}
		numbers.erase(removed, numbers.end());
		if (size_t* count = PrefixCount(m_prefixes, key))
		{
			--*count;
		}
		if (numbers.empty())
		{
			m_byKey.erase(found);
		}
	}
}

void BanIndex::Look(const std::string& key, std::vector<uint64_t>* found) const
{
	if (auto numbers = m_byKey.find(key); numbers != m_byKey.end())
	{
		found->insert(found->end(), numbers->second.begin(), numbers->second.end());
	}
}

std::vector<uint64_t> BanIndex::Covering(const std::vector<std::string>& identifiers) const
{
	std::vector<uint64_t> found;
	for (const std::string& identifier : identifiers)
	{
		auto address = ParseBanAddress(identifier);
		if (!address)
		{
			Look(BanKey(identifier), &found);
			continue;
		}
		const auto& counts = m_prefixes[address->v6 ? 1 : 0];
		for (int bits = 0; bits <= address->prefix; ++bits)
		{
			if (counts[bits] > 0)
			{
				Look(address->Masked(bits).Key(), &found);
			}
		}
	}
	return found;
}

std::vector<uint64_t> BanIndex::Holding(std::string_view identifier) const
{
	std::vector<uint64_t> found;
	Look(BanKey(identifier), &found);
	return found;
}
}
