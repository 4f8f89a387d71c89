/*
 * Turns ban changes into lines of JSON, reads such lines back, and holds the descriptor that adds
 * them to the journal. ReadBanJournal cuts the text into lines and ReadLine makes each a change or
 * an error, so a bad line costs itself alone. Append, Sync and Clear share the one open
 * descriptor; Append does not flush, which is left to Sync.
 */
#include "clients/BanJournal.h"

#include "clients/BanEntry.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <utf8.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ky
{
namespace
{
using nlohmann::json;

std::string PlaceOf(size_t line, const std::optional<uint64_t>& number)
{
	return number ? fmt::format("line {} (#{})", line, *number) : fmt::format("line {}", line);
}

void ReadLine(std::string_view text, size_t line, BanJournalReading& reading)
{
	std::string mended;
	if (!utf8::is_valid(text.begin(), text.end()))
	{
		utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(mended));
		text = mended;
		reading.warnings.push_back(
		    fmt::format("{}: it holds bytes that are not UTF-8; they read as U+FFFD", PlaceOf(line, std::nullopt)));
	}
	json change = json::parse(text, nullptr, false);
	if (change.is_discarded() || !change.is_object())
	{
		reading.errors.push_back(fmt::format("{} is refused: it is no JSON object", PlaceOf(line, std::nullopt)));
		return;
	}
	// A line that has both members is read as a ban, and its "lift" is passed over.
	if (auto ban = change.find("ban"); ban != change.end())
	{
		BanEntryReading entry = ReadBanEntry(*ban);
		if (!entry.ban)
		{
			reading.errors.push_back(fmt::format("{} is refused: {}", PlaceOf(line, entry.number), entry.refusal));
			return;
		}
		for (const std::string& note : entry.mended)
		{
			reading.warnings.push_back(fmt::format("{}: {}", PlaceOf(line, entry.number), note));
		}
		reading.changes.push_back({std::move(entry.ban), {}});
		return;
	}
	auto lift = change.find("lift");
	bool numbers = lift != change.end() && lift->is_array() && !lift->empty();
	// One bad number refuses the whole line: {"lift": [3, 0]} lifts nothing, not even 3. An empty
	// list is refused too.
	for (size_t i = 0; numbers && i < lift->size(); ++i)
	{
		const json& number = (*lift)[i];
		numbers = number.is_number_unsigned() && number.get<uint64_t>() >= 1 && number.get<uint64_t>() <= kMostBanNumber;
	}
	if (!numbers)
	{
		reading.errors.push_back(fmt::format("{} is refused: it is neither {{\"ban\": ...}} nor {{\"lift\": [numbers]}}",
		                                     PlaceOf(line, std::nullopt)));
		return;
	}
	reading.changes.push_back({std::nullopt, lift->get<std::vector<uint64_t>>()});
}

std::string Failure(const std::string& what, const std::string& path, int error = errno)
{
	return fmt::format("could not {} {}: {}", what, path, std::strerror(error));
}
}

std::string BanChangeLine(const BanChange& change)
{
	json line = change.ban ? json{{"ban", BanToJson(*change.ban)}} : json{{"lift", change.lifted}};
	// An indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
	// the one added here is the sole raw line break, as ReadBanJournal needs.
	return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

BanJournalReading ReadBanJournal(std::string_view text)
{
	BanJournalReading reading;
	size_t line = 0;
	while (!text.empty())
	{
		// Blank lines are counted though not read, so that the number matches the file.
		++line;
		size_t end = text.find('\n');
		std::string_view piece = text.substr(0, end);
		// A last line without a line break is still read; if it was cut short, it fails to parse
		// and is refused.
		text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
		if (piece.find_first_not_of(" \t\r") != std::string_view::npos)
		{
			ReadLine(piece, line, reading);
		}
	}
	return reading;
}

std::unique_ptr<BanJournal> BanJournal::Open(const std::string& path, mode_t mode, std::string* error)
{
	// O_APPEND puts each write at the file's end, so after Clear the next line starts at byte 0
	// with no seek.
	int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
	if (fd < 0)
	{
		*error = Failure("open", path);
		return nullptr;
	}
	return std::unique_ptr<BanJournal>(new BanJournal(path, fd));
}

BanJournal::~BanJournal()
{
	::close(m_fd);
}

std::string BanJournal::Append(const std::string& line)
{
	off_t before = ::lseek(m_fd, 0, SEEK_END);
	std::string_view rest = line;
	while (!rest.empty())
	{
		ssize_t wrote = ::write(m_fd, rest.data(), rest.size());
		if (wrote < 0 && errno == EINTR)
		{
			continue;
		}
		if (wrote <= 0)
		{
			// Made before the truncation, which could change errno. If the file was 200 bytes long
			// and 15 bytes of the line went in before the disk filled, it is cut back to 200.
			std::string error = Failure("add a line to", m_path, wrote < 0 ? errno : ENOSPC);
			if (before >= 0)
			{
				(void)!::ftruncate(m_fd, before);
			}
			return error;
		}
		rest.remove_prefix(static_cast<size_t>(wrote));
	}
	return {};
}

std::string BanJournal::Sync()
{
	return ::fdatasync(m_fd) == 0 ? std::string() : Failure("flush", m_path);
}

std::string BanJournal::Clear()
{
	return ::ftruncate(m_fd, 0) == 0 ? std::string() : Failure("empty", m_path);
}
}
