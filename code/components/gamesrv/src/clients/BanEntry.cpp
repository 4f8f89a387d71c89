/*
 * Converts bans to and from their JSON entries, sorting bad input by how much it matters.
 * ReadBanEntry refuses an entry whose number, identifiers or end cannot be read, since a guess
 * there could change who is banned or for how long. Faults in the descriptive members and the
 * start time are replaced by a fallback, and most are noted in the reading's mended list. Both
 * kinds of message quote the faulty value through ShownJson.
 */
#include "clients/BanEntry.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace ky
{
namespace
{
using nlohmann::json;

constexpr size_t kShownLength = 40;

// The members that only describe a ban, with what each reads when it is
// missing or of the wrong kind; a missing member that is not `expected`
// is no fault (older files have no "name" or "by").
struct TextMember
{
	const char* key;
	std::string Ban::*member;
	const char* fallback;
	bool expected;
};

// A missing reason is reported, while a missing name or by is filled in silently. One of the wrong
// kind is reported for all three.
const TextMember kTextMembers[] = {
    {"name", &Ban::name, "", false},
    {"reason", &Ban::reason, kDefaultBanReason, true},
    {"by", &Ban::by, "", false},
};

std::optional<int64_t> WholeSeconds(const json& value)
{
	// The library counts unsigned values as integers too, so this branch takes just the signed
	// ones, and the next one checks the range before narrowing.
	if (value.is_number_integer() && !value.is_number_unsigned())
	{
		return value.get<int64_t>();
	}
	if (value.is_number_unsigned() && value.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
	{
		return static_cast<int64_t>(value.get<uint64_t>());
	}
	return std::nullopt;
}

std::optional<uint64_t> Number(const json& value)
{
	// Zero, negative numbers, fractions and anything above kMostBanNumber give nothing.
	if (value.is_number_unsigned() && value.get<uint64_t>() >= 1 && value.get<uint64_t>() <= kMostBanNumber)
	{
		return value.get<uint64_t>();
	}
	return std::nullopt;
}

// Empty when the identifiers are a list of texts with at least one, none
// empty; else what is wrong.
std::string IdentifiersFault(const json& identifiers)
{
	if (!identifiers.is_array() || identifiers.empty())
	{
		return fmt::format("its \"identifiers\" is {}, not a list of one or more texts such as \"ip:192.0.2.1\"",
		                   ShownJson(identifiers));
	}
	for (const json& identifier : identifiers)
	{
		if (!identifier.is_string() || identifier.get_ref<const std::string&>().empty())
		{
			return fmt::format("its \"identifiers\" holds {}, not a text such as \"ip:192.0.2.1\"",
			                   ShownJson(identifier));
		}
	}
	return {};
}

BanEntryReading Refused(BanEntryReading reading, std::string why)
{
	// Drops the half-filled ban but keeps the number if it was already read, so a caller can still
	// tell which ban was refused.
	reading.ban.reset();
	reading.refusal = std::move(why);
	return reading;
}
}

std::string ShownJson(const json& value)
{
	// The replace handler matters: by default dump throws on invalid UTF-8, and this text is often
	// shown because the input is bad.
	std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
	if (text.size() > kShownLength)
	{
		text = text.substr(0, kShownLength) + "...";
	}
	return text;
}

json BanToJson(const Ban& ban)
{
	// A ban without an end is written as an explicit null, because ReadBanEntry refuses an entry
	// that lacks "until".
	return json{{"id", ban.id},
	            {"identifiers", ban.identifiers},
	            {"name", ban.name},
	            {"reason", ban.reason},
	            {"since", ban.since},
	            {"until", ban.until ? json(*ban.until) : json(nullptr)},
	            {"by", ban.by}};
}

BanEntryReading ReadBanEntry(const json& entry)
{
	BanEntryReading reading;
	if (!entry.is_object())
	{
		return Refused(std::move(reading), fmt::format("it is {}, not an object", ShownJson(entry)));
	}
	reading.ban.emplace();
	Ban& ban = *reading.ban;

	auto id = entry.find("id");
	if (id == entry.end())
	{
		return Refused(std::move(reading), "it has no \"id\"");
	}
	// Stored in the reading before the later checks, so that their refusals carry it.
	reading.number = Number(*id);
	if (!reading.number)
	{
		return Refused(std::move(reading), fmt::format("its \"id\" is {}, not a whole number from 1 to {}",
		                                               ShownJson(*id), kMostBanNumber));
	}
	ban.id = *reading.number;

	auto identifiers = entry.find("identifiers");
	if (identifiers == entry.end())
	{
		return Refused(std::move(reading), "it has no \"identifiers\"");
	}
	if (std::string fault = IdentifiersFault(*identifiers); !fault.empty())
	{
		return Refused(std::move(reading), fault);
	}
	ban.identifiers = identifiers->get<std::vector<std::string>>();

	auto until = entry.find("until");
	if (until == entry.end())
	{
		// Absence is not taken as null: that would turn a damaged entry into a ban that does not
		// end.
		return Refused(std::move(reading), "it has no \"until\" (null for a ban that does not end)");
	}
	if (!until->is_null())
	{
		ban.until = WholeSeconds(*until);
		// An empty value here means unreadable, as null was ruled out above. Left in place, it
		// would make IsActiveAt true at any time.
		if (!ban.until)
		{
			return Refused(std::move(reading), fmt::format("its \"until\" is {}, neither a whole number of seconds "
			                                               "nor null",
			                                               ShownJson(*until)));
		}
	}

	for (const TextMember& row : kTextMembers)
	{
		auto member = entry.find(row.key);
		if (member != entry.end() && member->is_string())
		{
			ban.*row.member = member->get<std::string>();
			continue;
		}
		// The fallback is assigned even where nothing is reported, so each text member ends with a
		// defined value.
		ban.*row.member = row.fallback;
		if (member != entry.end())
		{
			reading.mended.push_back(fmt::format("its \"{}\" is {}, not a text: it reads \"{}\" now", row.key,
			                                     ShownJson(*member), row.fallback));
		}
		else if (row.expected)
		{
			reading.mended.push_back(fmt::format("it has no \"{}\": it reads \"{}\" now", row.key, row.fallback));
		}
	}

	auto since = entry.find("since");
	std::optional<int64_t> sinceSeconds = since == entry.end() ? std::nullopt : WholeSeconds(*since);
	// The start time plays no part in IsActiveAt, so 0 can stand in for an unreadable one without
	// changing how long the ban holds.
	ban.since = sinceSeconds.value_or(0);
	if (!sinceSeconds)
	{
		reading.mended.push_back(since == entry.end()
		                             ? std::string("it has no \"since\": it is 0 now")
		                             : fmt::format("its \"since\" is {}, not a whole number of seconds: it is 0 now",
		                                           ShownJson(*since)));
	}
	return reading;
}
}
