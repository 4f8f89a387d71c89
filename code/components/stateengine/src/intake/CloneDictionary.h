#pragma once

// The 64 KiB preset dictionary against which clients compress their
// netClones and netAcks bodies. The server ships its own fixed dictionary
// (ostra/stategta5/clone-dictionary.bin beside the executable, checked
// against its recorded checksum): a game client is understood only when it
// compresses against the same bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ky
{
constexpr size_t kCloneDictionaryBytes = 65536;
constexpr size_t kMaxCloneBodyBytes = 16384;

// The dictionary's place beside the executable.
std::string DefaultCloneDictionaryPath();

// Loads the dictionary for the process; false (and none loaded) for a file
// that is missing, of another size or of another checksum.
bool LoadCloneDictionary(const std::string& path);

bool HasCloneDictionary();

// The body decompressed against the dictionary; nothing for corrupt data,
// more than 16384 bytes of output, or no dictionary.
std::optional<std::vector<uint8_t>> DecompressCloneBody(const uint8_t* data, size_t size);
}
