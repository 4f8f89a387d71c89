#pragma once

// How a request's body is framed, from its Content-Length and
// Transfer-Encoding headers. Anything that two readers could understand
// differently is refused, so no request can hide another inside its body:
// both headers together, a length that is not plain digits, lengths that
// disagree, more than one Transfer-Encoding, or a coding other than
// chunked (in any letter case). A declared length of 0 is a body of its
// own, empty: a handler waiting for the body of an empty POST gets it.

#include "HttpHeaders.h"

#include <cstdint>

namespace net::http1
{
struct BodyFraming
{
	enum class Kind
	{
		None,
		Length,
		Chunked,
		// Ambiguous or unreadable framing.
		Refused,
		// A declared length over the bound.
		TooLarge,
	};

	Kind kind = Kind::None;
	uint64_t length = 0;
};

// `maxLength` bounds a declared length: a body longer than the connection
// may buffer can never arrive, so it is refused at once (TooLarge).
BodyFraming DecideBodyFraming(const HeaderMap& headers, uint64_t maxLength);
}
