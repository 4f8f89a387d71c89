#pragma once

// What a dump folder keeps. A crash leaves a minidump ("<time>-<pid>.dmp")
// and, when the folder's limits leave room, a full-memory dump
// ("<time>-<pid>-full.dmp"); a hung loop leaves a live minidump
// ("livedump-<seconds>.dmp", written as "<name>.part" first). A folder holds
// at most a number of full dumps and a total of bytes on the disk (a full
// dump is sparse: its holes take nothing). Room is made by removing the
// oldest full dumps first and only then the oldest minidumps, so that every
// crash's minidump outlives its full dump. Files of other names are never
// touched.

#include <cstdint>
#include <string>
#include <vector>

namespace crash
{
struct DumpEntry
{
	std::string name;
	bool full = false;
	// On the disk, not the file's length.
	uint64_t bytes = 0;
	// Nanoseconds since 1970; ties are broken by name.
	int64_t modified = 0;
};

// The dumps in the folder, in no order; nothing when it cannot be read.
std::vector<DumpEntry> ListDumps(const std::string& folder);

// The names to remove, oldest full dumps first, so that at most maxFull full
// dumps stay and all of them take at most maxBytes; the dump named `keep`
// stays whatever it takes.
std::vector<std::string> ChooseRemovals(std::vector<DumpEntry> dumps, uint32_t maxFull, uint64_t maxBytes,
                                        const std::string& keep = {});

// Removes what ChooseRemovals names; answers what the dumps left take.
uint64_t PruneDumps(const std::string& folder, uint32_t maxFull, uint64_t maxBytes, const std::string& keep = {});

// Makes the folder (and the folders above it) when it is not there, and
// narrows it to its owner: full dumps hold the server's secrets. Empty, or
// why it cannot hold dumps.
std::string PrepareDumpFolder(const std::string& folder);
}
