// The console bridge's tag messages: the frame reader that cuts a
// developer console's stream by the length each message carries, and the
// readers of the messages it gives. The first input byte picks how the
// rest, the stream, is cut into reads. Besides memory safety:
//   - the messages read from the reads are the ones the stream spells, in
//     order, each as long as its length field says; a length shorter than
//     a header or longer than the longest a console sends puts the reader
//     out of step for good, from the read that carries it on;
//   - the port's sniffer takes a stream exactly when its first message is a
//     registration or a command;
//   - a command's text is its bytes after the 12-byte head, less its NUL;
//   - the messages the bridge builds carry their own length, so the reader
//     gives each back whole.

#include "TagFrameReader.h"
#include "TagMessages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FuzzCheck.h"

namespace
{
using Message = std::vector<uint8_t>;

struct Framing
{
	std::vector<Message> messages;
	// Where the length that puts the stream out of step ends, if any.
	std::optional<size_t> outOfStepAt;
};

Framing Frame(const std::vector<uint8_t>& stream)
{
	Framing framing;
	size_t at = 0;
	while (stream.size() - at >= conbridge::kTagHeaderBytes)
	{
		uint32_t length = uint32_t(stream[at + 6]) << 24 | uint32_t(stream[at + 7]) << 16 | uint32_t(stream[at + 8]) << 8 | stream[at + 9];
		if (length < conbridge::kTagHeaderBytes || length > conbridge::kLongestReceivedMessage)
		{
			framing.outOfStepAt = at + conbridge::kTagHeaderBytes;
			break;
		}
		if (stream.size() - at < length)
		{
			break;
		}
		framing.messages.emplace_back(stream.begin() + at, stream.begin() + at + length);
		at += length;
	}
	return framing;
}

std::vector<Message> ReadBack(const std::vector<uint8_t>& built)
{
	conbridge::TagFrameReader reader;
	std::vector<Message> messages;
	Check(reader.Feed(built, [&](std::span<const uint8_t> m) { messages.emplace_back(m.begin(), m.end()); }));
	return messages;
}

void CheckMessage(const Message& message)
{
	conbridge::Tag tag = conbridge::TagOf(message);
	auto sniffed = conbridge::MatchTag(message);
	Check((sniffed == net::MultiplexPatternMatchResult::Match) == (tag != conbridge::Tag::Other));
	std::optional<std::string> text = conbridge::CommandTextOf(message);
	Check(text.has_value() == (message.size() > 12));
	if (text)
	{
		Check(*text == std::string(message.begin() + 12, message.end() - 1));
	}
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
	{
		return 0;
	}
	std::vector<uint8_t> stream(data + 1, data + size);
	Framing expected = Frame(stream);

	conbridge::TagFrameReader reader;
	std::vector<Message> messages;
	size_t longest = 1 + size_t(data[0]) % 64;
	uint32_t state = data[0];
	bool inStep = true;
	for (size_t at = 0; at < stream.size();)
	{
		state = state * 1103515245u + 12345u;
		size_t length = std::min(stream.size() - at, 1 + (state >> 16) % longest);
		bool fed = reader.Feed(std::span<const uint8_t>(stream.data() + at, length),
		                       [&](std::span<const uint8_t> m) { messages.emplace_back(m.begin(), m.end()); });
		at += length;
		// Out of step once the bad length has arrived whole, and for good.
		bool shouldBeInStep = !expected.outOfStepAt || at < *expected.outOfStepAt;
		Check(fed == (inStep && shouldBeInStep));
		inStep = fed;
	}
	Check(messages == expected.messages);
	for (const Message& message : messages)
	{
		CheckMessage(message);
	}
	if (!stream.empty())
	{
		// The sniffer sees the stream's first bytes.
		auto sniffed = conbridge::MatchTag(stream);
		Check(sniffed == (stream.size() < 4 ? net::MultiplexPatternMatchResult::NeedMoreData
		                  : conbridge::TagOf(stream) == conbridge::Tag::Other ? net::MultiplexPatternMatchResult::NoMatch
		                                                                      : net::MultiplexPatternMatchResult::Match));
	}

	// What the bridge sends reads back whole: the input's text as a line and
	// as a command line, its first bytes as a channel name.
	std::string text(stream.begin(), stream.begin() + std::min<size_t>(stream.size(), 2000));
	std::string channel = text.substr(0, std::min<size_t>(text.size(), 32));
	for (const Message& built : {conbridge::BuildPrnt(channel, text), conbridge::BuildAinf(text), conbridge::BuildCvar(channel),
	                             conbridge::BuildChan({channel, text.substr(0, 8)})})
	{
		std::vector<Message> back = ReadBack(built);
		Check(back.size() == 1 && back[0] == built);
	}
	return 0;
}
