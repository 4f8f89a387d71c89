#pragma once

// The developer console's tag protocol: every message starts with a four-
// letter tag; those we send carry the 2-byte marker 00 D3 and a big-endian
// length of the whole message, and so do those we receive (TagFrameReader
// cuts the stream by it).

#include "MultiplexTcpServer.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace conbridge
{
// The lower-case name hash over the name up to its first NUL, as the
// console's own channel list computes it.
uint32_t ChannelHash(std::string_view name);

std::vector<uint8_t> BuildAinf(std::string_view commandLine);
std::vector<uint8_t> BuildChan(const std::set<std::string>& channels);
std::vector<uint8_t> BuildCvar(std::string_view name);
std::vector<uint8_t> BuildPrnt(std::string_view channel, std::string_view text);

net::MultiplexPatternMatchResult MatchTag(const std::vector<uint8_t>& bytes);

enum class Tag
{
	Register,
	Command,
	Other,
};

// Messages shorter than a tag are Other.
Tag TagOf(std::span<const uint8_t> message);

// The text of a CMND message: bytes 12 up to the last (its NUL). A message
// of 12 bytes or fewer has none.
std::optional<std::string> CommandTextOf(std::span<const uint8_t> message);
}
