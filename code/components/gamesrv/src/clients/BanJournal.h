#pragma once

// The changes made to a ban list since its file was last written, one JSON
// object a line, in "<list>.journal":
//
//     {"ban": {"id": 17, "identifiers": ["ip:192.0.2.1"], ...}}
//     {"lift": [3, 5]}
//
// A change goes into the journal, with one write of its whole line, before
// the console says it is made; so a server killed at any moment after that
// has the change in its journal or in its file, while the file itself is
// rewritten off the main loop. The writer (BanWriter.h) empties the journal
// once the file holds every change in it.
//
// At start the journal is read over the file, in order. A change the file
// holds already (a ban whose number it has, a lift of a number it lacks) is
// passed over, so a journal that outlived the write that took it in is
// harmless.

#include "clients/Ban.h"

#include "KyExport.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ky
{
// One of the two: a ban made, or the numbers of the bans lifted.
struct BanChange
{
	std::optional<Ban> ban;
	std::vector<uint64_t> lifted;
};

KY_EXPORT std::string BanChangeLine(const BanChange& change);

struct BanJournalReading
{
	std::vector<BanChange> changes;
	// Each with its line: "line 4 (#17) is refused: ...".
	std::vector<std::string> errors;
	std::vector<std::string> warnings;

	bool Whole() const { return errors.empty() && warnings.empty(); }
};

KY_EXPORT BanJournalReading ReadBanJournal(std::string_view text);

// The journal open for adding to. Owned by the writer; every call is made
// under the writer's mutex.
class KY_EXPORT BanJournal
{
public:
	static std::unique_ptr<BanJournal> Open(const std::string& path, mode_t mode, std::string* error);
	~BanJournal();

	BanJournal(const BanJournal&) = delete;
	BanJournal& operator=(const BanJournal&) = delete;

	// Empty, or what failed; a line that could not be written whole is
	// taken back out, so the next one starts a line of its own.
	std::string Append(const std::string& line);
	std::string Sync();
	std::string Clear();

	const std::string& Path() const { return m_path; }

private:
	BanJournal(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

	std::string m_path;
	int m_fd;
};
}
