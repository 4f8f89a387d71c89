// The webstore settings an operator may get wrong, refused at configuration
// with the setting's name rather than met at every fetch as an outage, and
// the addresses over which the secret would cross a network in clear.

#include "GamesrvTestSupport.h"
#include "webstore/StoreAddress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ky
{
namespace
{
using ::testing::HasSubstr;

// AddressFault yields a text for settings it refuses and an empty optional for usable ones. The
// cases go through its three inputs in turn: the address, the secret and the authority file.
TEST(WebstoreStoreAddress, UnusableSettingsAreRefusedNamingTheSetting)
{
	// Each StoreAddress is written as address, secret, authority file. The ports sit on both sides
	// of the range: 0 and 65536 are just outside 1 to 65535, and the twenty-digit one must be
	// refused, not wrapped into range. The secret with a zero byte is built with length 3, since a
	// plain literal would end at the "a" and pass as a one-letter secret.
	const std::pair<StoreAddress, const char*> cases[] = {
		{{"ftp://store.example", "s", ""}, "sv_webstoreUrl is not an http:// or https:// address"},
		{{"file:///etc/passwd", "s", ""}, "sv_webstoreUrl is not an http:// or https:// address"},
		{{"http://", "s", ""}, "sv_webstoreUrl is not an http:// or https:// address"},
		{{"store.example", "s", ""}, "sv_webstoreUrl is not an http:// or https:// address"},
		{{"http://store.example\r\nX-Other: 1", "s", ""}, "sv_webstoreUrl is not an http:// or https:// address"},
		{{"http://127.0.0.1:99999", "s", ""}, "check its host and its port (1 to 65535)"},
		{{"http://127.0.0.1:65536", "s", ""}, "check its host and its port (1 to 65535)"},
		{{"http://127.0.0.1:0", "s", ""}, "check its host and its port (1 to 65535)"},
		{{"http://127.0.0.1:-1", "s", ""}, "check its host and its port (1 to 65535)"},
		{{"http://127.0.0.1:80a", "s", ""}, "check its host and its port (1 to 65535)"},
		{{"http://127.0.0.1:99999999999999999999", "s", ""}, "check its host and its port (1 to 65535)"},
		{{"http://[::1", "s", ""}, "check its host and its port (1 to 65535)"},
		{{"http://:8080/api", "s", ""}, "check its host and its port (1 to 65535)"},
		{{"http://store.example/api?key=1", "s", ""}, "sv_webstoreUrl holds a query or a fragment"},
		{{"http://store.example/api#top", "s", ""}, "sv_webstoreUrl holds a query or a fragment"},
		{{"https://store.example", "a\nb", ""}, "sv_webstoreSecret holds a line break"},
		{{"https://store.example", std::string("a\0b", 3), ""}, "sv_webstoreSecret holds a line break"},
		{{"https://store.example", "s", "/nonexistent/ca.pem"}, "sv_webstoreCaFile names no file the server can read"},
		{{"https://store.example", "s", "/"}, "sv_webstoreCaFile names no file the server can read"},
	};
	for (const auto& [address, reason] : cases)
	{
		auto fault = AddressFault(address);
		// ASSERT, not EXPECT: the next line dereferences the optional, which must not happen when
		// it is empty.
		ASSERT_TRUE(fault) << address.url;
		EXPECT_THAT(*fault, HasSubstr(reason)) << address.url;
	}
}

TEST(WebstoreStoreAddress, UsableSettingsPass)
{
	test::ScratchFolder folder;
	// The file holds just a PEM opening line and no certificate, so this case asks that the file
	// can be read, not that its content is valid.
	folder.Write({{"ca.pem", "-----BEGIN CERTIFICATE-----\n"}});
	// These are the accepted edges: a scheme in capitals, ports 1 and 65535, an IPv6 literal and a
	// user part before the host.
	const StoreAddress cases[] = {
		{"http://127.0.0.1:8080", "s", ""},
		{"HTTPS://Store.Example/api/v1", "s", ""},
		{"https://store.example:65535", "s", (folder.Path() / "ca.pem").string()},
		{"http://[::1]:1/x", "s", ""},
		{"http://user@store.example", "s", ""},
	};
	for (const auto& address : cases)
	{
		EXPECT_FALSE(AddressFault(address)) << address.url << ": " << AddressFault(address).value_or("");
	}
}

TEST(WebstoreStoreAddress, PlainHttpCrossesTheNetworkInClearUnlessOnLoopback)
{
	const std::pair<const char*, bool> cases[] = {
		{"http://127.0.0.1:8080", false},
		{"http://127.8.9.10/api", false},
		{"http://localhost:1", false},
		{"http://LOCALHOST", false},
		{"http://[::1]:80", false},
		{"https://store.example", false},
		{"http://store.example", true},
		{"http://127.store.example", true},
		{"http://10.0.0.2:8080", true},
		{"http://[::2]", true},
		{"http://127.0.0.1@store.example", true},
		{"http://localhost.store.example", true},
	};
	for (const auto& [url, clear] : cases)
	{
		EXPECT_EQ(CrossesNetworkInClear(url), clear) << url;
	}
}
}
}
