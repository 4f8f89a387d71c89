// The dev-kit editor link: the frame reader and the packet decoder. The
// first input byte picks how the rest, the byte stream, is cut into chunks.
// Besides memory safety:
//   - the frames read from the chunks are the frames read from the whole
//     stream at once, and both are the length-prefixed texts the stream
//     spells, in order (an unfinished last frame gives nothing);
//   - the decoder never throws, whatever the text;
//   - a request or an event, framed again as the server frames packets,
//     reads and decodes to the same method, id, name and payload.

#include "IpcFrameReader.h"
#include "IpcPacket.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
void Check(bool condition)
{
	if (!condition)
	{
		std::abort();
	}
}

std::vector<std::string> Read(kydk::IpcFrameReader& reader, std::string_view chunk)
{
	std::vector<std::string> texts;
	reader.Feed(chunk, [&](std::string&& text) { texts.push_back(std::move(text)); });
	return texts;
}

std::vector<std::string> ModelFrames(std::string_view stream)
{
	std::vector<std::string> texts;
	while (stream.size() >= 4)
	{
		const auto* header = reinterpret_cast<const unsigned char*>(stream.data());
		uint64_t length = uint64_t(header[0]) | uint64_t(header[1]) << 8 | uint64_t(header[2]) << 16 | uint64_t(header[3]) << 24;
		if (stream.size() - 4 < length)
		{
			break;
		}
		texts.emplace_back(stream.substr(4, length));
		stream.remove_prefix(4 + length);
	}
	return texts;
}

// The packet framed and read again, as the editor would receive it.
kydk::IpcDecoded Again(const nlohmann::json& packet)
{
	auto frame = kydk::EncodeFrame(packet);
	Check(frame.has_value());
	kydk::IpcFrameReader reader;
	std::vector<std::string> texts = Read(reader, *frame);
	Check(texts.size() == 1);
	return kydk::DecodePacket(texts[0]);
}

void CheckPacket(const std::string& text)
{
	kydk::IpcDecoded decoded = kydk::DecodePacket(text);
	if (auto* request = std::get_if<kydk::IpcRequest>(&decoded))
	{
		kydk::IpcDecoded again = Again(nlohmann::json::array({ 0, request->method, request->id, request->payload }));
		auto* same = std::get_if<kydk::IpcRequest>(&again);
		Check(same != nullptr && same->method == request->method && same->id == request->id && same->payload == request->payload);
	}
	else if (auto* event = std::get_if<kydk::IpcEvent>(&decoded))
	{
		kydk::IpcDecoded again = Again(nlohmann::json::array({ 3, event->name, event->payload }));
		auto* same = std::get_if<kydk::IpcEvent>(&again);
		Check(same != nullptr && same->name == event->name && same->payload == event->payload);
	}
	else if (auto* malformed = std::get_if<kydk::IpcMalformed>(&decoded))
	{
		Check(!malformed->error.empty());
	}
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
	{
		return 0;
	}
	std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
	std::vector<std::string> expected = ModelFrames(stream);

	kydk::IpcFrameReader whole;
	Check(Read(whole, stream) == expected);

	// Chunks of 1 to `longest` bytes, their sizes from a small generator.
	size_t longest = size_t(data[0] % 16) + 1;
	uint32_t state = data[0];
	kydk::IpcFrameReader chunked;
	std::vector<std::string> texts;
	for (size_t at = 0; at < stream.size();)
	{
		state = state * 1103515245u + 12345u;
		size_t length = std::min(stream.size() - at, 1 + (state >> 16) % longest);
		for (std::string& text : Read(chunked, stream.substr(at, length)))
		{
			texts.push_back(std::move(text));
		}
		at += length;
	}
	Check(texts == expected);

	for (const std::string& text : expected)
	{
		CheckPacket(text);
	}
	return 0;
}
