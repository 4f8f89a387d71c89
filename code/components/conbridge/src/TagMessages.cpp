#include "TagMessages.h"

#include "NameHash.h"

#include <algorithm>
#include <cstring>

namespace conbridge
{
namespace
{
constexpr size_t kTagHeaderSize = 10;
constexpr size_t kChannelRecordSize = 58;
constexpr size_t kChannelNameField = 30;
constexpr size_t kCommandNameField = 64;
constexpr size_t kCvarSize = 93;
constexpr size_t kAinfFixedSize = 98;
constexpr size_t kPrntFixedSize = 41;
constexpr size_t kProductNameField = 32;
constexpr std::string_view kProductName = "Halvard";

class MessageWriter
{
public:
	MessageWriter(std::string_view tag, size_t totalLength)
	{
		m_bytes.reserve(totalLength);
		Bytes(tag);
		Bytes(std::string_view("\x00\xD3", 2));
		BigEndian32(static_cast<uint32_t>(totalLength));
	}

	void Bytes(std::string_view bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
	void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
	void Byte(uint8_t value) { m_bytes.push_back(value); }

	void BigEndian16(uint16_t value)
	{
		Byte(static_cast<uint8_t>(value >> 8));
		Byte(static_cast<uint8_t>(value));
	}

	void BigEndian32(uint32_t value)
	{
		for (int shift = 24; shift >= 0; shift -= 8)
		{
			Byte(static_cast<uint8_t>(value >> shift));
		}
	}

	void LittleEndian32(uint32_t value)
	{
		for (int shift = 0; shift <= 24; shift += 8)
		{
			Byte(static_cast<uint8_t>(value >> shift));
		}
	}

	// At most width - 1 bytes of the text, then zero bytes up to width.
	void CutField(std::string_view text, size_t width)
	{
		std::string_view kept = text.substr(0, std::min(text.size(), width - 1));
		Bytes(kept);
		Zeros(width - kept.size());
	}

	std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
	std::vector<uint8_t> m_bytes;
};

bool StartsWith(std::span<const uint8_t> bytes, std::string_view tag)
{
	return bytes.size() >= tag.size() && std::memcmp(bytes.data(), tag.data(), tag.size()) == 0;
}
}

uint32_t ChannelHash(std::string_view name)
{
	return ky::HashName(name.substr(0, name.find('\0')), ky::NameCase::FoldAscii);
}

std::vector<uint8_t> BuildAinf(std::string_view commandLine)
{
	const auto length = static_cast<uint32_t>(commandLine.size());
	MessageWriter writer("AINF", length + kAinfFixedSize);
	writer.BigEndian16(0);
	writer.Bytes(std::string_view("\x1A\x8A\xFF\x0E", 4));
	writer.BigEndian32(0);
	writer.Bytes(std::string_view("\x00\x0C\x1F\x32", 4));
	writer.CutField(kProductName, kProductNameField);
	writer.CutField(kProductName, kProductNameField);
	writer.Byte(0xFF);
	writer.BigEndian32(8);
	writer.BigEndian32(length + 1);
	writer.Bytes(commandLine);
	writer.Byte(0);
	return writer.Take();
}

std::vector<uint8_t> BuildChan(const std::set<std::string>& channels)
{
	MessageWriter writer("CHAN", kTagHeaderSize + 4 + kChannelRecordSize * channels.size());
	writer.BigEndian32(static_cast<uint32_t>(channels.size()));
	for (const std::string& channel : channels)
	{
		writer.LittleEndian32(ChannelHash(channel));
		writer.BigEndian32(0);
		writer.BigEndian32(0);
		writer.BigEndian32(2);
		writer.BigEndian32(2);
		writer.BigEndian32(0);
		writer.CutField(channel, kChannelNameField);
		writer.BigEndian32(1);
	}
	return writer.Take();
}

std::vector<uint8_t> BuildCvar(std::string_view name)
{
	MessageWriter writer("CVAR", kCvarSize);
	writer.BigEndian16(0);
	writer.CutField(name, kCommandNameField);
	writer.Zeros(16);
	writer.Byte(0x11);
	return writer.Take();
}

std::vector<uint8_t> BuildPrnt(std::string_view channel, std::string_view text)
{
	MessageWriter writer("PRNT", text.size() + kPrntFixedSize);
	writer.BigEndian16(0);
	writer.LittleEndian32(ChannelHash(channel));
	writer.Zeros(24);
	writer.Bytes(text);
	writer.Byte(0);
	return writer.Take();
}

net::MultiplexPatternMatchResult MatchTag(const std::vector<uint8_t>& bytes)
{
	if (bytes.size() < 4)
	{
		return net::MultiplexPatternMatchResult::NeedMoreData;
	}
	return TagOf(bytes) == Tag::Other ? net::MultiplexPatternMatchResult::NoMatch
	                                  : net::MultiplexPatternMatchResult::Match;
}

Tag TagOf(std::span<const uint8_t> message)
{
	if (StartsWith(message, "PPCR"))
	{
		return Tag::Register;
	}
	if (StartsWith(message, "CMND"))
	{
		return Tag::Command;
	}
	return Tag::Other;
}

std::optional<std::string> CommandTextOf(std::span<const uint8_t> message)
{
	constexpr size_t kCommandHeaderSize = 12;
	if (message.size() <= kCommandHeaderSize)
	{
		return std::nullopt;
	}
	return std::string(message.begin() + kCommandHeaderSize, message.end() - 1);
}
}
