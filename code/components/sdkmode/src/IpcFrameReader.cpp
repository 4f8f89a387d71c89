#include "IpcFrameReader.h"

namespace kydk
{
void IpcFrameReader::Feed(std::string_view chunk, const std::function<void(std::string&&)>& onText)
{
	if (chunk.empty())
	{
		return;
	}
	m_buffer.append(chunk);
	for (;;)
	{
		size_t available = m_buffer.size() - m_consumed;
		if (!m_headerTaken)
		{
			if (available < 4)
			{
				break;
			}
			const auto* header = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_consumed);
			m_pendingLength = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
			                  uint32_t(header[3]) << 24;
			m_headerTaken = true;
			m_consumed += 4;
			available -= 4;
		}
		if (available < m_pendingLength)
		{
			break;
		}
		std::string text = m_buffer.substr(m_consumed, m_pendingLength);
		m_consumed += m_pendingLength;
		m_headerTaken = false;
		onText(std::move(text));
	}
	// Consumed bytes are dropped once per chunk, not once per frame.
	m_buffer.erase(0, m_consumed);
	m_consumed = 0;
}
}
