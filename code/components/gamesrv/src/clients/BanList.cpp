#include "clients/BanList.h"

#include "console/IgnoreCase.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ky
{
namespace
{
using nlohmann::json;

json ToJson(const Ban& ban)
{
	return json{{"id", ban.id},
	            {"identifiers", ban.identifiers},
	            {"name", ban.name},
	            {"reason", ban.reason},
	            {"since", ban.since},
	            {"until", ban.until ? json(*ban.until) : json(nullptr)},
	            {"by", ban.by}};
}

// Throws json's own errors for a member of the wrong kind.
Ban FromJson(const json& entry)
{
	Ban ban;
	ban.id = entry.at("id").get<uint32_t>();
	ban.identifiers = entry.at("identifiers").get<std::vector<std::string>>();
	ban.name = entry.value("name", "");
	ban.reason = entry.at("reason").get<std::string>();
	ban.since = entry.at("since").get<int64_t>();
	if (!entry.at("until").is_null())
	{
		ban.until = entry.at("until").get<int64_t>();
	}
	ban.by = entry.value("by", "");
	if (ban.id == 0 || ban.identifiers.empty() ||
	    std::any_of(ban.identifiers.begin(), ban.identifiers.end(), [](const std::string& id) { return id.empty(); }))
	{
		throw std::invalid_argument("a ban needs a number above 0 and at least one identifier");
	}
	return ban;
}
}

bool Ban::Holds(const std::string& identifier) const
{
	return std::any_of(identifiers.begin(), identifiers.end(),
	                   [&identifier](const std::string& held) { return EqualsIgnoreCase(held, identifier); });
}

int64_t BanClockNow()
{
	return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
	    .count();
}

BanList::BanList(std::string path) : m_path(std::move(path)) {}

std::optional<std::string> BanList::Load()
{
	std::lock_guard lock(m_mutex);
	m_bans.clear();
	m_nextId = 1;

	std::ifstream in(m_path, std::ios::binary);
	if (!in)
	{
		return std::nullopt;
	}
	std::stringstream text;
	text << in.rdbuf();
	in.close();

	std::string problem;
	try
	{
		json document = json::parse(text.str());
		const json& entries = document.at("bans");
		if (!entries.is_array())
		{
			throw std::invalid_argument("\"bans\" is not a list");
		}
		std::vector<Ban> bans;
		for (const json& entry : entries)
		{
			bans.push_back(FromJson(entry));
		}
		uint32_t nextId = document.value("nextId", 1u);
		for (const Ban& ban : bans)
		{
			nextId = std::max(nextId, ban.id + 1);
		}
		m_bans = std::move(bans);
		m_nextId = nextId;
		return std::nullopt;
	}
	catch (const std::exception& error)
	{
		problem = error.what();
	}

	// Kept for the operator to mend, not overwritten by the next ban.
	std::string aside = m_path + ".unreadable";
	std::error_code moved;
	std::filesystem::rename(m_path, aside, moved);
	return problem + (moved ? "; it could not be moved aside (" + moved.message() + ")"
	                        : "; it is kept as " + aside);
}

Ban BanList::Add(Ban ban, std::string* saveError)
{
	std::lock_guard lock(m_mutex);
	ban.id = m_nextId++;
	m_bans.push_back(ban);
	if (auto error = Save(ban.since); error && saveError)
	{
		*saveError = *error;
	}
	return ban;
}

template<typename Match>
std::vector<Ban> BanList::RemoveWhere(Match match, int64_t now, std::string* saveError)
{
	std::lock_guard lock(m_mutex);
	std::vector<Ban> removed;
	auto kept = std::stable_partition(m_bans.begin(), m_bans.end(), [&](const Ban& ban) {
		return !(ban.IsActiveAt(now) && match(ban));
	});
	removed.assign(kept, m_bans.end());
	m_bans.erase(kept, m_bans.end());
	if (!removed.empty())
	{
		if (auto error = Save(now); error && saveError)
		{
			*saveError = *error;
		}
	}
	return removed;
}

std::vector<Ban> BanList::RemoveNumbered(uint32_t id, int64_t now, std::string* saveError)
{
	return RemoveWhere([id](const Ban& ban) { return ban.id == id; }, now, saveError);
}

std::vector<Ban> BanList::RemoveHolding(const std::string& identifier, int64_t now, std::string* saveError)
{
	return RemoveWhere([&identifier](const Ban& ban) { return ban.Holds(identifier); }, now, saveError);
}

std::optional<Ban> BanList::FindFor(const std::vector<std::string>& identifiers, int64_t now)
{
	std::lock_guard lock(m_mutex);
	for (const Ban& ban : m_bans)
	{
		if (ban.IsActiveAt(now) &&
		    std::any_of(identifiers.begin(), identifiers.end(),
		                [&ban](const std::string& identifier) { return ban.Holds(identifier); }))
		{
			return ban;
		}
	}
	return std::nullopt;
}

std::vector<Ban> BanList::Active(int64_t now)
{
	std::lock_guard lock(m_mutex);
	std::vector<Ban> active;
	std::copy_if(m_bans.begin(), m_bans.end(), std::back_inserter(active),
	             [now](const Ban& ban) { return ban.IsActiveAt(now); });
	return active;
}

std::optional<std::string> BanList::Save(int64_t now)
{
	std::erase_if(m_bans, [now](const Ban& ban) { return !ban.IsActiveAt(now); });
	json bans = json::array();
	for (const Ban& ban : m_bans)
	{
		bans.push_back(ToJson(ban));
	}
	std::string text = json{{"nextId", m_nextId}, {"bans", bans}}.dump(2) + "\n";

	std::string temporary = m_path + ".new";
	{
		std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
		out << text;
		out.flush();
		if (!out)
		{
			std::string reason = std::strerror(errno);
			std::remove(temporary.c_str());
			return "could not write " + temporary + ": " + reason;
		}
	}
	std::error_code renamed;
	std::filesystem::rename(temporary, m_path, renamed);
	if (renamed)
	{
		std::remove(temporary.c_str());
		return "could not replace " + m_path + ": " + renamed.message();
	}
	return std::nullopt;
}
}
