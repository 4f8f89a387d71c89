/*
 * Feeds the first bytes of HTTP, TLS and other input to two protocol matchers and checks which of
 * three answers comes back: match, no match or need more data. Each test runs its own table of
 * cases through one matcher.
 */
#include "ProtocolPatterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Result = net::MultiplexPatternMatchResult;

std::vector<uint8_t> Bytes(const std::string& text)
{
	return {text.begin(), text.end()};
}

struct Case
{
	// Built with an explicit length where the bytes include zeros; a plain literal would end at
	// the first one.
	std::string bytes;
	Result expected;
};

TEST(HttpRequestLinePattern, SortsFirstBytes)
{
	// The waiting limits, by count: a method of 64 letters waits and one of 65 does not; "GET /"
	// plus 4091 letters is 4096 bytes and waits, while one byte more is refused.
	const Case cases[] = {
		// A whole line decides by its last 8 bytes, whatever the method.
		{"GET / HTTP/1.1\r\n", Result::Match},
		{"get / HTTP/1.1\r\n", Result::Match},
		{"POST /client HTTP/1.0\r\nHost: x\r\n", Result::Match},
		{"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", Result::Match},
		{"GET / HTTP/2\r\n", Result::NoMatch},
		{"GET / HTTP/1.1\rX", Result::NoMatch},
		{"hello there\r\n", Result::NoMatch},
		{"GET/\r\n and more", Result::NoMatch},
		// Ten bytes or fewer of anything: wait.
		{"\x16\x03\x01", Result::NeedMoreData},
		{"xxxxxxxxxx", Result::NeedMoreData},
		// Line not ended yet: a method-like start waits.
		{"GET /some/long/path", Result::NeedMoreData},
		{"M-SEARCH * HTTP/1.1", Result::NeedMoreData},
		{"GET / HTTP/1.1\r", Result::NeedMoreData},
		{"GETTINGLONGER", Result::NeedMoreData},
		// ...and anything else does not.
		{"get /some/long/path", Result::NoMatch},
		{"GE7 /some/long/path", Result::NoMatch},
		{std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), Result::NoMatch},
		{std::string(65, 'A') + " /", Result::NoMatch},
		{std::string(64, 'A') + " /", Result::NeedMoreData},
		{"GET /" + std::string(4091, 'a'), Result::NeedMoreData},
		{"GET /" + std::string(4092, 'a'), Result::NoMatch},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(ky::MatchHttpRequestLine(Bytes(c.bytes)), c.expected) << c.bytes.substr(0, 40);
	}
}

TEST(TlsClientHelloPattern, WantsSixBytesThenAHandshakeRecordWithClientHello)
{
	// The first and sixth bytes decide: 0x16 and 0x01 match, and five bytes still wait because the
	// sixth has not come.
	const Case cases[] = {
		{"\x16", Result::NeedMoreData},
		{std::string("\x16\x03\x01\x02\x00", 5), Result::NeedMoreData},
		{std::string("\x16\x03\x01\x02\x00\x01", 6), Result::Match},
		// Record version and length are not looked at.
		{std::string("\x16\xff\xff\xff\xff\x01", 6), Result::Match},
		{std::string("\x16\x03\x01\x02\x00\x02", 6), Result::NoMatch},
		{std::string("\x17\x03\x01\x02\x00\x01", 6), Result::NoMatch},
		{"GET / HTTP/1.1\r\n", Result::NoMatch},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(ky::MatchTlsClientHello(Bytes(c.bytes)), c.expected) << c.bytes.size();
	}
}
}
