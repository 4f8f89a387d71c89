#pragma once

// Cuts the editor's byte stream into frames: a 4-byte little-endian length,
// then that many bytes of packet text. A frame may arrive over any number of
// chunks (its header too) and a chunk may carry several frames.
//
// Threads: owned by the connection, used under its receive lock.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kydk
{
class IpcFrameReader
{
public:
	// Hands every text completed by this chunk to onText, in arrival order.
	void Feed(std::string_view chunk, const std::function<void(std::string&&)>& onText);

private:
	std::string m_buffer;
	size_t m_consumed = 0;
	// Length of the frame whose header is consumed; meaningful while
	// m_headerTaken is set (a frame of length 0 is a frame too).
	uint32_t m_pendingLength = 0;
	bool m_headerTaken = false;
};
}
