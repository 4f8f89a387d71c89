/*
 * Classifies a connection from its first bytes as HTTP/1.x or TLS, rejecting hopeless input early
 * so that it is not buffered for long.
 */
#include "ProtocolPatterns.h"

#include <algorithm>
#include <cstring>

namespace ky
{
namespace
{
using Result = net::MultiplexPatternMatchResult;

constexpr size_t kUndecidedBytes = 10;
constexpr size_t kMaxRequestLine = 4096;
constexpr size_t kMaxMethodLength = 64;
constexpr size_t kVersionLength = 8;

bool IsUpper(uint8_t c)
{
	return c >= 'A' && c <= 'Z';
}
}

Result MatchHttpRequestLine(const std::vector<uint8_t>& bytes)
{
	if (bytes.size() <= kUndecidedBytes)
	{
		return Result::NeedMoreData;
	}

	auto cr = std::find(bytes.begin(), bytes.end(), '\r');
	// A CR as the last byte received is not judged yet, because its LF may still be on the way.
	if (cr != bytes.end() && cr + 1 != bytes.end())
	{
		if (*(cr + 1) != '\n')
		{
			return Result::NoMatch;
		}
		size_t lineLength = static_cast<size_t>(cr - bytes.begin());
		if (lineLength < kVersionLength)
		{
			return Result::NoMatch;
		}
		// In "GET / HTTP/1.1" the CR is at 14, so the version starts at 6.
		return std::memcmp(&*(cr - kVersionLength), "HTTP/", 5) == 0 ? Result::Match : Result::NoMatch;
	}

	if (bytes.size() > kMaxRequestLine)
	{
		return Result::NoMatch;
	}
	auto space = std::find(bytes.begin(), bytes.end(), ' ');
	// With no space yet, this measures everything received.
	if (static_cast<size_t>(space - bytes.begin()) > kMaxMethodLength)
	{
		return Result::NoMatch;
	}
	if (!IsUpper(bytes.front()))
	{
		return Result::NoMatch;
	}
	bool methodLike = std::all_of(bytes.begin(), space, [](uint8_t c) { return IsUpper(c) || c == '-'; });
	return methodLike ? Result::NeedMoreData : Result::NoMatch;
}

Result MatchTlsClientHello(const std::vector<uint8_t>& bytes)
{
	// The five-byte record header comes first, so the message type is byte 5.
	if (bytes.size() < 6)
	{
		return Result::NeedMoreData;
	}
	return bytes[0] == 0x16 && bytes[5] == 0x01 ? Result::Match : Result::NoMatch;
}
}
