// On valid input the project's head parser and chunked decoder must read
// exactly what Boost.Beast's parser reads. Inputs are generated from a
// fixed seed so a failure repeats; each case is fed to both in random
// segment sizes.

#include "http1/ChunkedDecoder.h"
#include "http1/HeadParser.h"

#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace http = boost::beast::http;
using net::http1::ChunkedDecoder;

namespace
{
using Fields = std::vector<std::pair<std::string, std::string>>;

// Every value comes from one engine, so the order of the calls decides all cases: adding or moving
// a draw changes everything after it. The standard fixes the engine's sequence but not how
// uniform_int_distribution maps it, so a failure repeats only with the same standard library.
struct Generator
{
	std::mt19937 rng{20240611};

	// Both ends are included, which is why an index is drawn up to size() - 1.
	int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

	std::string Token(int minLength, int maxLength)
	{
		static const std::string chars =
		    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-.^_`|~";
		std::string out;
		for (int n = Between(minLength, maxLength); n > 0; --n)
		{
			out += chars[Between(0, static_cast<int>(chars.size()) - 1)];
		}
		return out;
	}

	std::string Target()
	{
		std::string out = "/";
		for (int n = Between(0, 80); n > 0; --n)
		{
			// 0x21 to 0x7e leaves out the blank, control bytes and DEL, so the target cannot end
			// early in the request line.
			out += static_cast<char>(Between(0x21, 0x7e));
		}
		return out;
	}

	// No blank at either end: both parsers drop those.
	std::string Value()
	{
		std::string out;
		int n = Between(0, 120);
		for (int i = 0; i < n; ++i)
		{
			char c = static_cast<char>(Between(0x21, 0x7e));
			// About one inner character in ten becomes a blank. The first and last are exempt, so
			// values of one or two characters never hold one, and n may be 0 for an empty value.
			if (i > 0 && i + 1 < n && Between(0, 9) == 0)
			{
				c = ' ';
			}
			out += c;
		}
		return out;
	}

	// Names that change how a body is framed are left out: Beast acts on
	// them and the head parser does not.
	std::string Name()
	{
		for (;;)
		{
			std::string name = Token(1, 24);
			std::string lower;
			for (char c : name)
			{
				// Token mixes upper and lower case while field names ignore case, so the
				// comparison needs the lowered copy.
				lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			}
			if (lower != "content-length" && lower != "transfer-encoding" && lower != "upgrade" &&
			    lower != "connection" && lower != "proxy-connection")
			{
				return name;
			}
		}
	}

	// Cuts the text into pieces of 1 to 64 bytes that join up to the same text. An empty text
	// gives no pieces.
	std::vector<std::string> Segments(const std::string& text)
	{
		std::vector<std::string> out;
		for (size_t at = 0; at < text.size();)
		{
			size_t n = std::min<size_t>(text.size() - at, Between(1, 64));
			out.push_back(text.substr(at, n));
			at += n;
		}
		return out;
	}
};

// The common form both parsers' results are copied into, so they compare with ==. It owns its
// strings and so outlives the parse buffers. From ParseWithProject, a length of 0 means no head
// was read.
struct Head
{
	std::string method;
	std::string target;
	int minor = 0;
	Fields fields;
	size_t length = 0;
};

// Parses the whole collected text again after each segment and passes the length already tried.
// Segments of 10 and 20 bytes give calls with size 10, previous 0 and then size 30, previous 10.
Head ParseWithProject(const std::vector<std::string>& segments)
{
	std::string buffer;
	size_t previous = 0;
	// 50 slots match the largest number of fields the random test puts in one head.
	std::vector<net::http1::HeaderField> slots(50);
	for (const auto& segment : segments)
	{
		buffer += segment;
		net::http1::RequestHead head;
		int r = net::http1::ParseRequestHead(buffer.data(), buffer.size(), previous, head, slots);
		if (r == net::http1::kIncomplete)
		{
			previous = buffer.size();
			continue;
		}
		Head out;
		// Any other result leaves the Head empty, and its length of 0 then fails the callers'
		// check against the text size.
		if (r > 0)
		{
			out.method = head.method;
			out.target = head.path;
			out.minor = head.minorVersion;
			out.length = static_cast<size_t>(r);
			for (size_t i = 0; i < head.headerCount; ++i)
			{
				out.fields.emplace_back(slots[i].name, slots[i].value);
			}
		}
		return out;
	}
	return {};
}

// Here put takes bytes as it goes: what it consumed is erased from pending, and the rest is
// offered again in front of the next segment.
Head ParseWithBeast(const std::vector<std::string>& segments)
{
	http::request_parser<http::empty_body> parser;
	// 1 MiB is far above the largest generated head: 50 fields of at most 24 + 2 + 120 + 2 = 148
	// bytes are 7400, plus a request line of at most 103.
	parser.header_limit(1 << 20);
	std::string pending;
	size_t used = 0;
	for (const auto& segment : segments)
	{
		pending += segment;
		boost::beast::error_code ec;
		size_t n = parser.put(boost::asio::buffer(pending), ec);
		// need_more is the normal answer to an unfinished head. Clearing it lets the check below
		// catch real errors only.
		if (ec == http::error::need_more)
		{
			ec = {};
		}
		EXPECT_FALSE(ec) << ec.message();
		used += n;
		pending.erase(0, n);
		if (parser.is_header_done())
		{
			break;
		}
	}
	Head out;
	const auto& message = parser.get();
	out.method = std::string(message.method_string());
	out.target = std::string(message.target());
	// Beast gives the version as major times ten plus minor, so 11 becomes 1.
	out.minor = message.version() % 10;
	out.length = used;
	for (const auto& field : message)
	{
		out.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
	}
	return out;
}
}

TEST(BeastComparison, HeadsReadTheSameAsBeast)
{
	Generator gen;
	for (int round = 0; round < 2000; ++round)
	{
		std::string method = gen.Token(1, 10);
		std::string target = gen.Target();
		int minor = gen.Between(0, 1);
		std::string text = method + " " + target + " HTTP/1." + std::to_string(minor) + "\r\n";
		// Beast moves a field next to an earlier one of the same name, so
		// names are kept distinct within a head.
		std::set<std::string> lowerNames;
		int count = gen.Between(0, 50);
		while (static_cast<int>(lowerNames.size()) < count)
		{
			std::string name = gen.Name();
			std::string lower;
			for (char c : name)
			{
				lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			}
			// A repeated name is drawn again without adding a line, so the loop ends with exactly
			// count distinct fields.
			if (!lowerNames.insert(lower).second)
			{
				continue;
			}
			// The blank after the colon is optional and must not show up in the value, so both
			// forms are generated.
			std::string separator = gen.Between(0, 1) ? ": " : ":";
			text += name + separator + gen.Value() + "\r\n";
		}
		text += "\r\n";

		auto segments = gen.Segments(text);
		Head ours = ParseWithProject(segments);
		Head beast = ParseWithBeast(segments);
		// The text ends with its head, so the whole of it must be consumed. Stopping here also
		// keeps an empty Head out of the comparisons below.
		ASSERT_EQ(ours.length, text.size()) << text;
		EXPECT_EQ(ours.length, beast.length);
		EXPECT_EQ(ours.method, beast.method);
		EXPECT_EQ(ours.target, beast.target);
		EXPECT_EQ(ours.minor, beast.minor);
		ASSERT_EQ(ours.fields, beast.fields) << text;
	}
}

// Checks three ways: the project's decoder against Beast, and Beast against the body the chunks
// were made from, so an error shared by both decoders would still show.
TEST(BeastComparison, ChunkedBodiesDecodeTheSameAsBeast)
{
	Generator gen;
	for (int round = 0; round < 500; ++round)
	{
		std::string body;
		std::string raw;
		for (int chunks = gen.Between(0, 12); chunks > 0; --chunks)
		{
			std::string data;
			// At least one byte, because a chunk of size 0 would end the body. A body without data
			// comes from drawing no chunks at all.
			for (int n = gen.Between(1, 3000); n > 0; --n)
			{
				data += static_cast<char>(gen.Between(0, 255));
			}
			body += data;
			char size[32];
			// Hex digits may be in either case: 255 bytes are written as ff or FF.
			snprintf(size, sizeof(size), gen.Between(0, 1) ? "%zx" : "%zX", data.size());
			raw += size;
			// About one chunk in four carries an extension, which must not reach the decoded body.
			if (gen.Between(0, 3) == 0)
			{
				raw += ";" + gen.Token(1, 8) + "=" + gen.Token(1, 8);
			}
			raw += "\r\n" + data + "\r\n";
		}
		raw += "0\r\n";
		if (gen.Between(0, 2) == 0)
		{
			raw += gen.Name() + ": " + gen.Value() + "\r\n";
		}
		raw += "\r\n";

		ChunkedDecoder decoder;
		// With true the decoder also consumes the trailer lines, so the consumed total can be
		// compared with all of raw.
		decoder.Reset(true);
		std::vector<uint8_t> ours;
		size_t consumed = 0;
		ChunkedDecoder::Status status = ChunkedDecoder::Status::NeedMore;
		for (const auto& segment : gen.Segments(raw))
		{
			auto r = decoder.Decode(reinterpret_cast<const uint8_t*>(segment.data()), segment.size(), ours);
			consumed += r.consumed;
			status = r.status;
			ASSERT_NE(status, ChunkedDecoder::Status::Malformed);
		}
		ASSERT_EQ(status, ChunkedDecoder::Status::Done);
		EXPECT_EQ(consumed, raw.size());

		http::request_parser<http::string_body> parser;
		// 64 MiB, far above the largest body of 12 * 3000 = 36000 bytes.
		parser.body_limit(1 << 26);
		std::string message = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + raw;
		boost::beast::error_code ec;
		// One put may stop before the end of its input, so the rest is offered again from at.
		// need_more is not cleared here: the message is complete, so asking for more is a failure.
		for (size_t at = 0; !parser.is_done() && !ec && at < message.size();)
		{
			at += parser.put(boost::asio::buffer(message.data() + at, message.size() - at), ec);
		}
		ASSERT_FALSE(ec) << ec.message();
		ASSERT_TRUE(parser.is_done());
		EXPECT_EQ(std::string(ours.begin(), ours.end()), parser.get().body());
		EXPECT_EQ(parser.get().body(), body);
	}
}

// A folded line is where two readers of one head part ways: Beast joins it
// to the value above (or refuses that value), while a reader that takes the
// first line alone sees another value. The head parser reports the fold as
// an entry without a name, and the server refuses such a request.
TEST(BeastComparison, FoldedLinesThatBeastJoinsAreReportedByTheHeadParser)
{
	struct Case
	{
		std::string text;
		std::string name;
		std::string firstLineValue;
	};
	const Case cases[] = {
	    {"POST / HTTP/1.1\r\nContent-Length: 5\r\n 0\r\n\r\n", "Content-Length", "5"},
	    {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\tidentity\r\n\r\n", "Transfer-Encoding", "chunked"},
	    {"GET / HTTP/1.1\r\nX-Note: a\r\n  b\r\nHost: h\r\n\r\n", "X-Note", "a"},
	};
	for (const auto& [text, name, firstLineValue] : cases)
	{
		Head ours = ParseWithProject({text});
		ASSERT_EQ(ours.length, text.size()) << text;
		// The named line and its fold are two entries; the case with a Host line has a third.
		ASSERT_GE(ours.fields.size(), 2u) << text;
		EXPECT_EQ(ours.fields[0], (std::pair<std::string, std::string>{name, firstLineValue})) << text;
		EXPECT_EQ(ours.fields[1].first, "") << text;

		http::request_parser<http::empty_body> parser;
		boost::beast::error_code ec;
		parser.put(boost::asio::buffer(text), ec);
		// A refusal by Beast ends the case. If it accepts the head, its value must differ from the
		// first line alone.
		if (!ec)
		{
			auto it = parser.get().find(name);
			ASSERT_NE(it, parser.get().end()) << text;
			EXPECT_NE(std::string(it->value()), firstLineValue) << text;
		}
	}
}
