/*
 * Turns the text of a ban file into bans, errors and warnings in one pass. ReadBanFile mends the
 * encoding, then lets nlohmann's parser drive BanFileSax, whose callbacks share a level, a member
 * name and an entry index. Nested values gather in the JsonValueBuilder; once whole they go to
 * Done, which hands them to Entry or NextId. Results land in the reading as they are found, so a
 * callback that returns false ends the parse but keeps the bans already taken.
 */
#include "clients/BanFileReader.h"

#include "clients/BanEntry.h"
#include "clients/JsonValueBuilder.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <utf8.h>

#include <unordered_map>

namespace ky
{
namespace
{
using nlohmann::json;

// A hostile file may nest lists in lists without end; no entry needs more.
constexpr size_t kDeepest = 64;

std::string PlaceOf(size_t index, const std::optional<uint64_t>& number)
{
	return number ? fmt::format("bans[{}] (#{})", index, *number) : fmt::format("bans[{}]", index);
}

// nlohmann's texts start with their own code in brackets.
std::string Plain(const std::string& what)
{
	// The first "] " ends the code: "[json.exception.parse_error.101] parse error" becomes "parse
	// error". A text without that opening is returned as it is.
	size_t close = what.find("] ");
	return what.starts_with("[json.exception") && close != std::string::npos ? what.substr(close + 2) : what;
}

// Levels: 0 before the document, 1 in its object, 2 in its "bans" list;
// below that, and for every other member of the object, the builder makes
// the value whole before it is looked at.
class BanFileSax : public nlohmann::json_sax<json>
{
public:
	explicit BanFileSax(BanFileReading& reading) : m_reading(reading) {}

	bool SawBans() const { return m_sawBans; }

	bool null() override { return Scalar(nullptr); }
	bool boolean(bool value) override { return Scalar(value); }
	bool number_integer(number_integer_t value) override { return Scalar(value); }
	bool number_unsigned(number_unsigned_t value) override { return Scalar(value); }
	bool number_float(number_float_t value, const string_t&) override { return Scalar(value); }
	bool string(string_t& value) override { return Scalar(std::move(value)); }
	bool binary(binary_t& value) override { return Scalar(json::binary(value)); }

	bool start_object(std::size_t) override { return Open(json::object()); }
	bool start_array(std::size_t) override { return Open(json::array()); }

	bool key(string_t& key) override
	{
		// A busy builder means the key belongs to a value being built; otherwise it is a member of
		// the document's own object, kept for Open and Done to choose by.
		if (m_builder.Busy())
		{
			m_builder.Key(std::move(key));
		}
		else
		{
			m_member = std::move(key);
		}
		return true;
	}

	bool end_object() override { return Close(); }
	bool end_array() override { return Close(); }

	bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override
	{
		// The half-built entry has no number to show yet, so it is named by its place; m_index
		// still points at it because it moves on only after Entry has run.
		std::string lost = m_builder.Busy() && m_level == 2
		                       ? fmt::format("; {} and what follows it are not read", PlaceOf(m_index, std::nullopt))
		                       : std::string();
		// The parser counts the byte it stopped at from 1.
		m_reading.errors.push_back(fmt::format("it is cut short or broken at byte {} ({}){}", position > 0 ? position - 1 : 0,
		                                       Plain(error.what()), lost));
		return false;
	}

private:
	bool Scalar(json value)
	{
		if (m_builder.Busy())
		{
			return m_builder.Put(std::move(value)) ? Done(m_builder.Take()) : true;
		}
		return Done(std::move(value));
	}

	bool Open(json container)
	{
		if (m_builder.Busy())
		{
			if (m_builder.Depth() >= kDeepest)
			{
				m_reading.errors.push_back(fmt::format("{} is nested deeper than {} levels: it and what follows "
				                                       "it are not read",
				                                       PlaceOf(m_index, std::nullopt), kDeepest));
				return false;
			}
			m_builder.Open(std::move(container));
			return true;
		}
		if (m_level == 0)
		{
			if (!container.is_object())
			{
				m_reading.errors.push_back("it is a list, not an object with a \"bans\" list");
				return false;
			}
			m_level = 1;
			return true;
		}
		// The list itself is not given to the builder, so each entry comes to Done alone. A "bans"
		// that is an object fails this test, is built whole and gets its error in Done.
		if (m_level == 1 && m_member == "bans" && container.is_array())
		{
			m_level = 2;
			m_sawBans = true;
			return true;
		}
		m_builder.Open(std::move(container));
		return true;
	}

	bool Close()
	{
		if (m_builder.Busy())
		{
			return m_builder.Close() ? Done(m_builder.Take()) : true;
		}
		--m_level;
		return true;
	}

	// A whole value: a member of the document or an entry of its list.
	bool Done(json value)
	{
		// A bare value such as 5 gets here; Open deals with an outer object or list itself.
		if (m_level == 0)
		{
			m_reading.errors.push_back(fmt::format("it is {}, not an object with a \"bans\" list", ShownJson(value)));
			return false;
		}
		if (m_level == 2)
		{
			Entry(value);
			++m_index;
			return true;
		}
		if (m_member == "bans")
		{
			// Counts as seen, so ReadBanFile adds no second error about a missing list; the parse
			// goes on and "nextId" can still be read.
			m_sawBans = true;
			m_reading.errors.push_back(fmt::format("its \"bans\" is {}, not a list", ShownJson(value)));
		}
		else if (m_member == "nextId")
		{
			NextId(value);
		}
		return true;
	}

	void Entry(const json& value)
	{
		BanEntryReading entry = ReadBanEntry(value);
		std::string place = PlaceOf(m_index, entry.number);
		if (!entry.ban)
		{
			m_reading.errors.push_back(fmt::format("{} is refused: {}", place, entry.refusal));
			return;
		}
		// emplace keeps the first holder: with id 2 in bans[0] and bans[3], the second is refused
		// and the error names bans[0]. Warnings are added after this, so a refused duplicate
		// leaves none.
		auto [first, fresh] = m_numbers.emplace(entry.ban->id, m_index);
		if (!fresh)
		{
			m_reading.errors.push_back(
			    fmt::format("{} is refused: its number is that of bans[{}] already", place, first->second));
			return;
		}
		for (const std::string& mended : entry.mended)
		{
			m_reading.warnings.push_back(fmt::format("{}: {}", place, mended));
		}
		m_reading.bans.push_back(std::move(*entry.ban));
	}

	void NextId(const json& value)
	{
		// The parser gives whole numbers without a sign as unsigned, so -1 and 3.0 fail the first
		// test, and a string fails it before get could throw.
		if (value.is_number_unsigned() && value.get<uint64_t>() >= 1 && value.get<uint64_t>() <= kMostBanNumber)
		{
			m_reading.nextId = value.get<uint64_t>();
			return;
		}
		m_reading.warnings.push_back(fmt::format("its \"nextId\" is {}, not a whole number from 1 to {}: numbers "
		                                         "go on from the highest one the folder holds",
		                                         ShownJson(value), kMostBanNumber));
	}

	BanFileReading& m_reading;
	JsonValueBuilder m_builder;
	int m_level = 0;
	std::string m_member;
	// Counts refused entries too, so that places match the file.
	size_t m_index = 0;
	bool m_sawBans = false;
	std::unordered_map<uint64_t, size_t> m_numbers;
};

bool Blank(std::string_view text)
{
	return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}
}

BanFileReading ReadBanFile(std::string_view text)
{
	BanFileReading reading;
	// Holds nothing to lose, as a missing file.
	if (Blank(text))
	{
		return reading;
	}
	// Declared outside the block below because text may view it until the parse is over.
	std::string mended;
	if (auto invalid = utf8::find_invalid(text.begin(), text.end()); invalid != text.end())
	{
		reading.warnings.push_back(fmt::format("it holds bytes that are not UTF-8 (the first at byte {}): they "
		                                       "read as U+FFFD",
		                                       invalid - text.begin()));
		utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(mended));
		text = mended;
	}
	BanFileSax sax(reading);
	// A parse that returned false has left its own error already, so a missing list is reported
	// just for a document read to its end.
	if (json::sax_parse(text.begin(), text.end(), &sax) && !sax.SawBans())
	{
		reading.errors.push_back("it has no \"bans\" list");
	}
	return reading;
}
}
