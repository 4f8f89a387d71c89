#include "TagFrameReader.h"

namespace conbridge
{
namespace
{
constexpr size_t kLengthOffset = 6;

uint32_t LengthAt(const uint8_t* message)
{
	const uint8_t* field = message + kLengthOffset;
	return (uint32_t(field[0]) << 24) | (uint32_t(field[1]) << 16) | (uint32_t(field[2]) << 8) | uint32_t(field[3]);
}
}

bool TagFrameReader::Feed(std::span<const uint8_t> chunk, const MessageSink& sink)
{
	if (m_outOfStep)
	{
		return false;
	}
	m_pending.insert(m_pending.end(), chunk.begin(), chunk.end());
	size_t taken = 0;
	while (m_pending.size() - taken >= kTagHeaderBytes)
	{
		const uint8_t* message = m_pending.data() + taken;
		uint32_t length = LengthAt(message);
		if (length < kTagHeaderBytes || length > kLongestReceivedMessage)
		{
			m_outOfStep = true;
			m_pending.clear();
			return false;
		}
		if (m_pending.size() - taken < length)
		{
			break;
		}
		sink(std::span<const uint8_t>(message, length));
		taken += length;
	}
	m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(taken));
	return true;
}
}
