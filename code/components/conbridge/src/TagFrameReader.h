#pragma once

// Cuts a developer console's byte stream into whole messages by the length
// each one carries: a message may arrive split over several reads, and one
// read may carry several messages.
//
// Threads: one reader per connection, used only by that connection's read
// callback (its loop thread).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace conbridge
{
// Tag, the 2-byte field and the big-endian length of the whole message.
inline constexpr size_t kTagHeaderBytes = 10;
// A console sends registrations and command lines; nothing it has to say
// comes near this, so a longer length is a stream out of step.
inline constexpr size_t kLongestReceivedMessage = 1 << 20;

class TagFrameReader
{
public:
	using MessageSink = std::function<void(std::span<const uint8_t> message)>;

	// Hands every message completed by the chunk to the sink, in order.
	// False once the stream carries a length shorter than a header or longer
	// than kLongestReceivedMessage: nothing after it can be framed, and the
	// reader takes no more.
	bool Feed(std::span<const uint8_t> chunk, const MessageSink& sink);

private:
	std::vector<uint8_t> m_pending;
	bool m_outOfStep = false;
};
}
