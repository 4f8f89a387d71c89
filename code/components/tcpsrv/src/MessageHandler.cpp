#include "ReverseTcpServer.h"

#include "Utils.h"

#include <algorithm>

namespace net
{
MessageHandler::Result MessageHandler::HandleData(const uint8_t* data, size_t length)
{
	m_buffer.insert(m_buffer.end(), data, data + length);

	while (m_buffer.size() >= 4)
	{
		uint32_t frameLength = uint32_t(m_buffer[0]) | (uint32_t(m_buffer[1]) << 8) | (uint32_t(m_buffer[2]) << 16) |
		                       (uint32_t(m_buffer[3]) << 24);
		if (frameLength > kMaxFrameLength)
		{
			return Result::FrameTooLarge;
		}
		if (m_buffer.size() < uint64_t(frameLength) + 4)
		{
			break;
		}
		std::vector<uint8_t> message(m_buffer.begin() + 4, m_buffer.begin() + 4 + frameLength);
		m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 4 + frameLength);
		if (!ReceivedMessage(message))
		{
			return Result::Stopped;
		}
	}
	return Result::Continue;
}

bool MessageHandler::ReceivedMessage(const std::vector<uint8_t>& message)
{
	try
	{
		return OnMessage(nlohmann::json::parse(message.begin(), message.end()));
	}
	catch (const std::exception& error)
	{
		trace("ReceivedControlMessage - %s\n", error.what());
		return true;
	}
}

std::vector<uint8_t> MessageHandler::TakeRemaining()
{
	std::vector<uint8_t> rest(m_buffer.begin(), m_buffer.end());
	m_buffer.clear();
	return rest;
}

std::vector<uint8_t> EncodeMessage(const nlohmann::json& message)
{
	std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
	std::vector<uint8_t> frame(text.size() + 4);
	uint32_t length = static_cast<uint32_t>(text.size());
	for (int i = 0; i < 4; ++i)
	{
		frame[i] = static_cast<uint8_t>(length >> (8 * i));
	}
	std::copy(text.begin(), text.end(), frame.begin() + 4);
	return frame;
}

void WriteMessage(const std::shared_ptr<uvw::TcpHandle>& handle, const nlohmann::json& message)
{
	auto frame = EncodeMessage(message);
	std::unique_ptr<char[]> buffer(new char[frame.size()]);
	std::copy(frame.begin(), frame.end(), buffer.get());
	// No completion is awaited: a failed write shows as the handle's error.
	handle->Write(std::move(buffer), static_cast<unsigned int>(frame.size()));
}
}
