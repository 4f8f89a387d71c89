/*
 * Loads the preset LZ4 dictionary and decompresses client bodies against it. A file is taken just
 * when its size and its FNV-1a hash both match, and without a loaded dictionary
 * DecompressCloneBody returns nothing. The bytes are process-wide and read without a lock, so
 * loading must be finished before packets are handled.
 */
#include "stateengine/src/intake/CloneDictionary.h"

#include "Utils.h"

#include <lz4.h>

#include <fstream>
#include <iterator>

namespace ky
{
namespace
{
constexpr uint64_t kDictionaryChecksum = 0xb3b587c30adfe416;

// Written once at start-up, before any packet arrives; read-only after.
std::vector<char> g_dictionary;

uint64_t Fnv1a64(const std::vector<char>& bytes)
{
	uint64_t hash = 0xcbf29ce484222325;
	for (char byte : bytes)
	{
		// The cast matters where char is signed: 0xff would otherwise widen to 64 set bits.
		hash = (hash ^ uint8_t(byte)) * 0x100000001b3;
	}
	return hash;
}
}

std::string DefaultCloneDictionaryPath()
{
	return GetExecutableDirectory() + "ostra/stategta5/clone-dictionary.bin";
}

bool LoadCloneDictionary(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	if (!file.good() && !file.eof())
	{
		return false;
	}
	if (bytes.size() != kCloneDictionaryBytes || Fnv1a64(bytes) != kDictionaryChecksum)
	{
		return false;
	}
	g_dictionary = std::move(bytes);
	return true;
}

bool HasCloneDictionary()
{
	return !g_dictionary.empty();
}

std::optional<std::vector<uint8_t>> DecompressCloneBody(const uint8_t* data, size_t size)
{
	// The bound keeps the size within int for the call below.
	if (g_dictionary.empty() || size > size_t(LZ4_MAX_INPUT_SIZE))
	{
		return std::nullopt;
	}
	std::vector<uint8_t> body(kMaxCloneBodyBytes);
	int written = LZ4_decompress_safe_usingDict(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(body.data()),
	                                            int(size), int(body.size()), g_dictionary.data(),
	                                            int(g_dictionary.size()));
	// Zero bytes of output count as a failure too.
	if (written <= 0)
	{
		return std::nullopt;
	}
	body.resize(size_t(written));
	return body;
}
}
