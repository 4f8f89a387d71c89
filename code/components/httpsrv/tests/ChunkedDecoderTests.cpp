// The chunked-body decoder: where a body ends, what follows it, trailers,
// byte-at-a-time arrival and the malformed forms that must close the
// connection.

#include "http1/ChunkedDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using net::http1::ChunkedDecoder;
using Status = ChunkedDecoder::Status;

namespace
{
struct Decoded
{
	Status status;
	size_t consumed;
	std::string body;
};

Decoded Decode(std::string_view raw, bool consumeTrailer = true)
{
	ChunkedDecoder decoder;
	decoder.Reset(consumeTrailer);
	std::vector<uint8_t> body;
	auto r = decoder.Decode(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), body);
	return {r.status, r.consumed, std::string(body.begin(), body.end())};
}
}

TEST(ChunkedDecoder, DecodesChunksAndStopsAtBodyEnd)
{
	std::string raw = "5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\n\r\nGET / HTTP/1.1\r\n";
	auto d = Decode(raw);
	EXPECT_EQ(d.status, Status::Done);
	EXPECT_EQ(d.body, "hello, world");
	EXPECT_EQ(raw.substr(d.consumed), "GET / HTTP/1.1\r\n");
}

TEST(ChunkedDecoder, ConsumesTrailerLinesWhenAsked)
{
	std::string raw = "3\r\nabc\r\n0\r\nX-Sum: 1\r\nX-Other: 2\r\n\r\nNEXT";
	auto d = Decode(raw);
	EXPECT_EQ(d.status, Status::Done);
	EXPECT_EQ(d.body, "abc");
	EXPECT_EQ(raw.substr(d.consumed), "NEXT");

	auto bare = Decode(raw, false);
	EXPECT_EQ(bare.status, Status::Done);
	EXPECT_EQ(raw.substr(bare.consumed), "X-Sum: 1\r\nX-Other: 2\r\n\r\nNEXT");
}

TEST(ChunkedDecoder, ByteAtATimeGivesTheSameBody)
{
	std::string raw = "A\r\n0123456789\r\n1\r\nx\r\n0\r\n\r\n";
	ChunkedDecoder decoder;
	decoder.Reset(true);
	std::vector<uint8_t> body;
	for (size_t i = 0; i < raw.size(); ++i)
	{
		auto r = decoder.Decode(reinterpret_cast<const uint8_t*>(raw.data() + i), 1, body);
		ASSERT_EQ(r.consumed, 1u);
		ASSERT_EQ(r.status, i + 1 == raw.size() ? Status::Done : Status::NeedMore) << i;
	}
	EXPECT_EQ(std::string(body.begin(), body.end()), "0123456789x");
}

TEST(ChunkedDecoder, UnfinishedBodyNeedsMore)
{
	for (std::string_view raw : {"", "5", "5\r", "5\r\nhel", "5\r\nhello", "5\r\nhello\r\n", "0\r\n", "0\r\nX: y\r\n"})
	{
		EXPECT_EQ(Decode(raw).status, Status::NeedMore) << raw;
	}
}

TEST(ChunkedDecoder, RejectsMalformedCoding)
{
	const char* cases[] = {
	    "x\r\n",                        // size is not hex
	    "\r\n",                         // size missing
	    "-1\r\n",                       // sign
	    "1000000000000000\r\n",         // 16 hex digits: beyond any body
	    "3\rabc",                       // CR without LF after the size
	    "3\r\nabcX",                    // no line end after the data
	    "3\r\nabc\rX",                  // CR without LF after the data
	    "0\r\nX: y\rZ",                 // CR without LF in a trailer
	    "0\r\n\rZ",                     // CR without LF in the final line
	    "3;\x01\r\n",                   // control byte in an extension
	};
	for (std::string_view raw : cases)
	{
		EXPECT_EQ(Decode(raw).status, Status::Malformed) << raw;
	}
}
