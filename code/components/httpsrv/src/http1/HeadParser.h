#pragma once

// The HTTP/1.x request-head parser. It reads a head straight out of the
// connection's receive buffer and hands back views into that buffer, so a
// head that arrives in several segments is never copied; the caller copies
// only the strings it keeps.
//
// Contract (the one the HTTP/1.1 server relies on):
//   - result > 0: the head is complete and that many bytes long;
//   - kIncomplete: the buffer ends before the head does;
//   - kMalformed: not an HTTP/1.x request head;
//   - kTooManyHeaders: more header lines than the caller's slots (answered
//     apart, with 431, so the client knows what to shorten).
// A line that starts with a space or tab continues the previous header
// (obsolete folding) and is reported as an entry with an empty name.
// Lines may end in CR LF or a bare LF; one empty line before the request
// line is skipped, as some clients send CR LF after a POST body.

#include <cstddef>
#include <span>
#include <string_view>

namespace net::http1
{
struct HeaderField
{
	std::string_view name;
	std::string_view value;
};

struct RequestHead
{
	std::string_view method;
	std::string_view path;
	int minorVersion = 0;
	size_t headerCount = 0;
};

inline constexpr int kMalformed = -1;
inline constexpr int kIncomplete = -2;
inline constexpr int kTooManyHeaders = -3;

// `previousLength` is the buffer's length at the last attempt that answered
// kIncomplete (0 on the first attempt): only the bytes after it are searched
// for the end of the head before a full parse is tried, so a head that
// trickles in costs linear time.
int ParseRequestHead(const char* data, size_t length, size_t previousLength, RequestHead& head,
                     std::span<HeaderField> headers);
}
