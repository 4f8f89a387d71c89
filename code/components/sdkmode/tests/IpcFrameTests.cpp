// The editor link's framing and packet decoding: frames cut from any split
// of the stream, every malformed packet reported with its text and the next
// frame still read, and frames written compactly in raw UTF-8.

#include "IpcFrameReader.h"
#include "IpcPacket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kydk;

namespace
{
// Builds the wire form the tests compare against: the text's length as four bytes, least
// significant first, then the text itself. The 9 bytes of [3,"a",1] get the prefix 09 00 00 00.
std::string Frame(std::string_view text)
{
	std::string frame;
	for (int i = 0; i < 4; ++i)
	{
		frame.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xFF));
	}
	return frame.append(text);
}

// Feeds the stream cut at the given chunk sizes (the rest in one chunk).
std::vector<std::string> Cut(const std::string& stream, const std::vector<size_t>& chunks)
{
	// One reader takes all the chunks, because a header or text begun in one Feed call has to be
	// finished by a later one.
	IpcFrameReader reader;
	std::vector<std::string> texts;
	auto collect = [&](std::string&& text) { texts.push_back(std::move(text)); };
	size_t offset = 0;
	for (size_t size : chunks)
	{
		reader.Feed(std::string_view(stream).substr(offset, size), collect);
		offset += size;
	}
	// With no chunk sizes this feeds the whole stream. When the sizes already add up to the
	// stream's length, it feeds an empty view. Sizes adding up to more would make substr throw.
	reader.Feed(std::string_view(stream).substr(offset), collect);
	return texts;
}
}

TEST(IpcFrames, CutsFramesFromAnySplitOfTheStream)
{
	const std::string one = Frame("[3,\"a\",1]");
	const std::string two = one + Frame("[3,\"b\",2]");
	struct Case
	{
		const char* name;
		std::string stream;
		std::vector<size_t> chunks;
		std::vector<std::string> texts;
	};
	// Parentheses matter here: they give 13 chunks of one byte, where braces would give the two
	// chunk sizes 13 and 1.
	std::vector<size_t> bytewise(one.size(), 1);
	// The first frame is 13 bytes long, so a cut at 16 leaves three of the second header's four
	// bytes in the first chunk. A frame of length 0 must still deliver an empty text, and a frame
	// lacking its last byte must deliver nothing.
	const Case cases[] = {
	    {"header in two chunks", one, {2}, {"[3,\"a\",1]"}},
	    {"text byte by byte", one, bytewise, {"[3,\"a\",1]"}},
	    {"two frames in one chunk", two, {}, {"[3,\"a\",1]", "[3,\"b\",2]"}},
	    {"second header split over the first frame's chunk", two, {one.size() + 3}, {"[3,\"a\",1]", "[3,\"b\",2]"}},
	    {"a frame of length 0 between two", one + Frame("") + one, {}, {"[3,\"a\",1]", "", "[3,\"a\",1]"}},
	    {"an unfinished frame waits", one.substr(0, one.size() - 1), {}, {}},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Cut(c.stream, c.chunks), c.texts) << c.name;
	}
}

TEST(IpcFrames, DecodesRequestsAndEventsAndIgnoresReplies)
{
	// std::get throws when the packet decoded to another alternative, which fails the test without
	// a separate check.
	auto request = std::get<IpcRequest>(DecodePacket(R"([0,"cmdlist",4294967295,{"a":[1]}])"));
	EXPECT_EQ(request.method, "cmdlist");
	EXPECT_EQ(request.id, 4294967295u) << "the largest id survives";
	EXPECT_EQ(request.payload, nlohmann::json::parse(R"({"a":[1]})"));

	auto event = std::get<IpcEvent>(DecodePacket(R"([3.0,"initDone",null])"));
	EXPECT_EQ(event.name, "initDone") << "3.0 is an event";

	// Codes other than 0 and 3 are ignored before any length check, so even the one-element [-1]
	// is not reported as malformed.
	for (const char* ignored : {R"([1,5,true])", R"([2,5,"no"])", R"([7,"x"])", R"([-1])"})
	{
		EXPECT_TRUE(std::holds_alternative<IpcIgnored>(DecodePacket(ignored))) << ignored;
	}
}

// Found by the IPC fuzzer: a float code past the 64-bit range was converted
// to an integer, which is undefined (and caught by UBSan).
TEST(IpcFrames, FloatCodesBeyondTheIntegerRangeAreIgnored)
{
	// 9.3e18 lies just above 2^63 and 1.8446744073709552e19 is 2^64, so both the signed and the
	// unsigned limit are crossed. Most of the texts are otherwise well-formed events or requests,
	// which leaves the code as the sole reason to ignore them.
	for (const char* ignored : {R"([2e21])", R"([-2e21,"x",1,null])", R"([9.3e18,"initDone",null])",
	                            R"([-9.3e18,"cmd",1,null])", R"([1.8446744073709552e19,"x",null])"})
	{
		EXPECT_TRUE(std::holds_alternative<IpcIgnored>(DecodePacket(ignored))) << ignored;
	}
	// 3.99 becomes 3, an event; rounding would make it 4, which is ignored.
	EXPECT_TRUE(std::holds_alternative<IpcEvent>(DecodePacket(R"([3.99,"initDone",null])"))) << "still truncated";
}

TEST(IpcFrames, ReportsEveryMalformedPacket)
{
	struct Case
	{
		std::string text;
		const char* error;
	};
	// The id is probed by type and at both ends of its range: "1", -1 and 4294967296, one past the
	// largest id accepted above.
	const Case cases[] = {
	    {R"({"a":1})", "Invalid IPC JSON packet, expected array"},
	    {R"("text")", "Invalid IPC JSON packet, expected array"},
	    {R"([0,"cmd",1])", "Invalid IPC JSON RPC packet array length, expected 4"},
	    {R"([0,"cmd",1,2,3])", "Invalid IPC JSON RPC packet array length, expected 4"},
	    {R"([3,"e"])", "Invalid IPC event JSON packet array length, expected 3"},
	    {"", "Invalid IPC JSON packet, the frame is empty"},
	    {"[0,", "Invalid IPC JSON packet, the text is not JSON"},
	    {"[3,\"e\",1] // note", "Invalid IPC JSON packet, the text is not JSON"},
	    {"[]", "Invalid IPC JSON packet, the array is empty"},
	    {R"(["0","cmd",1,null])", "Invalid IPC JSON packet, the type code is not a number"},
	    {R"([0,7,1,null])", "Invalid IPC JSON RPC packet, the method name is not a string"},
	    {R"([0,"cmd","1",null])", "Invalid IPC JSON RPC packet, the request id is not an unsigned 32-bit number"},
	    {R"([0,"cmd",-1,null])", "Invalid IPC JSON RPC packet, the request id is not an unsigned 32-bit number"},
	    {R"([0,"cmd",4294967296,null])", "Invalid IPC JSON RPC packet, the request id is not an unsigned 32-bit number"},
	    {R"([3,null,1])", "Invalid IPC event JSON packet, the event name is not a string"},
	};
	for (const auto& c : cases)
	{
		auto decoded = DecodePacket(c.text);
		// ASSERT ends the test here, before std::get would throw on a packet that was wrongly
		// accepted.
		ASSERT_TRUE(std::holds_alternative<IpcMalformed>(decoded)) << c.text;
		EXPECT_EQ(std::get<IpcMalformed>(decoded).error, c.error) << c.text;
	}
}

TEST(IpcFrames, WritesCompactRawUtf8AndReplacesBadBytes)
{
	struct Case
	{
		nlohmann::json packet;
		std::string text;
	};
	// nlohmann turns a braced list into an object only when each element is a pair starting with a
	// string, so the outer lists become arrays and the b/a list an object. Its keys come out
	// sorted. The byte FF cannot occur in UTF-8 and is written as U+FFFD, the bytes EF BF BD.
	const Case cases[] = {
	    {{3, "stdout", "h\xC3\xA9llo \xE2\x82\xAC\n"}, "[3,\"stdout\",\"h\xC3\xA9llo \xE2\x82\xAC\\n\"]"},
	    {{1, 4294967295u, {{"b", 1}, {"a", nullptr}}}, R"([1,4294967295,{"a":null,"b":1}])"},
	    {{3, "stdout", "bad \xFF byte"}, "[3,\"stdout\",\"bad \xEF\xBF\xBD byte\"]"},
	};
	for (const auto& c : cases)
	{
		auto frame = EncodeFrame(c.packet);
		ASSERT_TRUE(frame.has_value());
		// Frame computes the prefix from the expected text, so this also checks that the length
		// counts bytes after replacement, not characters.
		EXPECT_EQ(*frame, Frame(c.text));
	}
}
