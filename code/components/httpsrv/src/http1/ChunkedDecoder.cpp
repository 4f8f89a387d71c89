// Every line end inside the coding is CR LF or a bare LF; a CR that is not
// followed by LF is an error, so the decoder never reads a body differently
// from a strict peer in front of it.

#include "ChunkedDecoder.h"

#include "HexDigit.h"

#include <algorithm>

namespace net::http1
{
namespace
{
bool IsControl(uint8_t c)
{
	return (c < 0x20 && c != '\t') || c == 0x7f;
}

// Fifteen hex digits already exceed any body this server accepts, and keep
// the size far from overflowing.
constexpr int kMaxSizeDigits = 15;
}

void ChunkedDecoder::Reset(bool consumeTrailer)
{
	m_state = State::Size;
	m_remaining = 0;
	m_sizeDigits = 0;
	m_consumeTrailer = consumeTrailer;
}

ChunkedDecoder::Status ChunkedDecoder::EndSizeLine()
{
	m_sizeDigits = 0;
	if (m_remaining != 0)
	{
		m_state = State::Data;
		return Status::NeedMore;
	}
	if (!m_consumeTrailer)
	{
		m_state = State::Done;
		return Status::Done;
	}
	m_state = State::TrailerLineStart;
	return Status::NeedMore;
}

ChunkedDecoder::Result ChunkedDecoder::Decode(const uint8_t* data, size_t length, std::vector<uint8_t>& body)
{
	size_t i = 0;
	auto fail = [&] { return Result{Status::Malformed, i}; };
	auto done = [&] {
		m_state = State::Done;
		return Result{Status::Done, i};
	};

	while (i < length && m_state != State::Done)
	{
		uint8_t c = data[i];
		switch (m_state)
		{
			case State::Size:
			{
				std::optional<uint8_t> digit = ky::HexDigitValue(static_cast<char>(c));
				if (!digit)
				{
					if (m_sizeDigits == 0)
					{
						return fail();
					}
					m_state = State::Extension;
					break;
				}
				if (++m_sizeDigits > kMaxSizeDigits)
				{
					return fail();
				}
				m_remaining = (m_remaining << 4) | *digit;
				++i;
				break;
			}
			case State::Extension:
				++i;
				if (c == '\r')
				{
					m_state = State::SizeLineFeed;
				}
				else if (c == '\n')
				{
					if (EndSizeLine() == Status::Done)
					{
						return done();
					}
				}
				else if (IsControl(c))
				{
					return fail();
				}
				break;
			case State::SizeLineFeed:
				if (c != '\n')
				{
					return fail();
				}
				++i;
				if (EndSizeLine() == Status::Done)
				{
					return done();
				}
				break;
			case State::Data:
			{
				size_t take = static_cast<size_t>(std::min<uint64_t>(m_remaining, length - i));
				body.insert(body.end(), data + i, data + i + take);
				i += take;
				m_remaining -= take;
				if (m_remaining == 0)
				{
					m_state = State::DataEnd;
				}
				break;
			}
			case State::DataEnd:
				++i;
				if (c == '\r')
				{
					m_state = State::DataLineFeed;
				}
				else if (c == '\n')
				{
					m_state = State::Size;
				}
				else
				{
					return fail();
				}
				break;
			case State::DataLineFeed:
				if (c != '\n')
				{
					return fail();
				}
				++i;
				m_state = State::Size;
				break;
			case State::TrailerLineStart:
				if (c == '\r')
				{
					++i;
					m_state = State::FinalLineFeed;
				}
				else if (c == '\n')
				{
					++i;
					return done();
				}
				else
				{
					m_state = State::TrailerLine;
				}
				break;
			case State::TrailerLine:
				++i;
				if (c == '\r')
				{
					m_state = State::TrailerLineFeed;
				}
				else if (c == '\n')
				{
					m_state = State::TrailerLineStart;
				}
				else if (IsControl(c))
				{
					return fail();
				}
				break;
			case State::TrailerLineFeed:
				if (c != '\n')
				{
					return fail();
				}
				++i;
				m_state = State::TrailerLineStart;
				break;
			case State::FinalLineFeed:
				if (c != '\n')
				{
					return fail();
				}
				++i;
				return done();
			case State::Done:
				break;
		}
	}
	return {m_state == State::Done ? Status::Done : Status::NeedMore, i};
}
}
