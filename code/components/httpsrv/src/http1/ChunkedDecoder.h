#pragma once

// Incremental decoder of the chunked transfer coding of a request body.
// Each call reads the raw bytes that arrived since the last call, appends
// the data bytes to the body and says how many raw bytes it used, so every
// raw byte is looked at once and every data byte copied once.
//
// Chunk extensions are skipped; trailer lines are read and dropped when the
// decoder was reset with `consumeTrailer`, otherwise decoding stops right
// after the last chunk's size line.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace net::http1
{
class ChunkedDecoder
{
public:
	enum class Status
	{
		NeedMore,
		Done,
		Malformed,
	};

	struct Result
	{
		Status status;
		// Raw bytes used by this call; on Done the rest belongs to what follows.
		size_t consumed;
	};

	void Reset(bool consumeTrailer);

	Result Decode(const uint8_t* data, size_t length, std::vector<uint8_t>& body);

private:
	enum class State
	{
		Size,
		Extension,
		SizeLineFeed,
		Data,
		DataEnd,
		DataLineFeed,
		TrailerLineStart,
		TrailerLine,
		TrailerLineFeed,
		FinalLineFeed,
		Done,
	};

	// Ends a chunk-size line: data follows, or the trailer, or nothing.
	Status EndSizeLine();

	State m_state = State::Size;
	uint64_t m_remaining = 0;
	int m_sizeDigits = 0;
	bool m_consumeTrailer = true;
};
}
