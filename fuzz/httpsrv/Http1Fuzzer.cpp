// libFuzzer target for the HTTP/1 head parser and chunked decoder. Besides
// memory safety it checks the properties the server relies on:
//   - a parse that starts from an earlier incomplete length answers the
//     same as a parse of the whole buffer at once (a malformed head may
//     still read as incomplete until its end arrives);
//   - every view points into the buffer and the head length fits in it;
//   - the chunked decoder gives the same body and the same end whether the
//     bytes come at once or in two pieces.
// The first input byte picks the split point; the rest is the input.

#include "http1/ChunkedDecoder.h"
#include "http1/HeadParser.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace
{
void Check(bool condition)
{
	if (!condition)
	{
		std::abort();
	}
}

bool Inside(std::string_view view, const char* data, size_t length)
{
	return view.empty() || (view.data() >= data && view.data() + view.size() <= data + length);
}

void FuzzHead(const char* data, size_t length, size_t split)
{
	using namespace net::http1;
	std::vector<HeaderField> slots(50);
	RequestHead whole;
	int full = ParseRequestHead(data, length, 0, whole, slots);
	Check(full == kMalformed || full == kIncomplete || full == kTooManyHeaders ||
	      (full > 0 && static_cast<size_t>(full) <= length));
	if (full > 0)
	{
		Check(Inside(whole.method, data, length) && Inside(whole.path, data, length));
		Check(!whole.method.empty() && !whole.path.empty() && whole.minorVersion >= 0 && whole.minorVersion <= 9);
		Check(whole.headerCount <= slots.size());
		for (size_t i = 0; i < whole.headerCount; ++i)
		{
			Check(Inside(slots[i].name, data, length) && Inside(slots[i].value, data, length));
		}
	}

	// Feed the prefix first; only if it was incomplete does the server
	// retry with the previous length. A malformed head (or one with too many
	// lines) may then read as incomplete until its end arrives; anything else
	// must match.
	RequestHead head;
	if (split < length && ParseRequestHead(data, split, 0, head, slots) == kIncomplete)
	{
		int resumed = ParseRequestHead(data, length, split, head, slots);
		Check(resumed == full || ((full == kMalformed || full == kTooManyHeaders) && resumed == kIncomplete));
	}
}

void FuzzChunked(const uint8_t* data, size_t length, size_t split)
{
	using net::http1::ChunkedDecoder;
	ChunkedDecoder once;
	once.Reset(true);
	std::vector<uint8_t> bodyOnce;
	auto whole = once.Decode(data, length, bodyOnce);
	Check(whole.consumed <= length);

	ChunkedDecoder twice;
	twice.Reset(true);
	std::vector<uint8_t> bodyTwice;
	auto first = twice.Decode(data, split, bodyTwice);
	auto result = first;
	if (first.status == ChunkedDecoder::Status::NeedMore)
	{
		Check(first.consumed == split);
		auto second = twice.Decode(data + split, length - split, bodyTwice);
		result = {second.status, split + second.consumed};
	}
	Check(result.status == whole.status);
	if (whole.status != ChunkedDecoder::Status::Malformed)
	{
		Check(result.consumed == whole.consumed);
		Check(bodyOnce == bodyTwice);
	}
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
	if (size == 0)
	{
		return 0;
	}
	const uint8_t* data = input + 1;
	size_t length = size - 1;
	size_t split = length == 0 ? 0 : input[0] % (length + 1);
	FuzzHead(reinterpret_cast<const char*>(data), length, split);
	FuzzChunked(data, length, split);
	return 0;
}
