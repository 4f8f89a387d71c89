#include "webstore/StoreAddress.h"

#include "HttpClient.h"
#include "console/IgnoreCase.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace ky
{
namespace
{
bool HasScheme(const std::string& url, std::string_view scheme)
{
	// Something must follow the scheme.
	return url.size() > scheme.size() && StartsWithIgnoreCase(url, scheme);
}

bool HoldsControlCharacter(const std::string& text)
{
	return std::ranges::any_of(text, [](char c) {
		auto byte = static_cast<unsigned char>(c);
		return byte < 0x20 || byte == 0x7f;
	});
}

// The host (lower case, an IPv6 literal in brackets) and port the HTTP
// client would connect to; nothing when it cannot read the URL or the port
// is not one a connection can go to.
std::optional<std::pair<std::string, int>> HostAndPort(const std::string& url)
{
	std::string host = HttpClient::ConnectionHost(url);
	size_t colon = host.rfind(':');
	if (colon == std::string::npos || colon == 0)
	{
		return std::nullopt;
	}
	int port = 0;
	const char* digits = host.data() + colon + 1;
	auto [end, error] = std::from_chars(digits, host.data() + host.size(), port);
	if (error != std::errc() || end != host.data() + host.size() || port < 1 || port > 65535)
	{
		return std::nullopt;
	}
	host.resize(colon);
	return std::pair(std::move(host), port);
}

bool IsReadableFile(const std::string& path)
{
	std::error_code error;
	return std::filesystem::is_regular_file(path, error) && std::ifstream(path).good();
}
}

std::optional<std::string> AddressFault(const StoreAddress& address)
{
	const std::string& url = address.url;
	if (!(HasScheme(url, "http://") || HasScheme(url, "https://")) || HoldsControlCharacter(url))
	{
		return "sv_webstoreUrl is not an http:// or https:// address";
	}
	if (url.find_first_of("?#") != std::string::npos)
	{
		return "sv_webstoreUrl holds a query or a fragment ('?' or '#'), where the server adds /queue";
	}
	if (!HostAndPort(url))
	{
		return "sv_webstoreUrl is not an address the server can connect to: check its host and its port "
		       "(1 to 65535)";
	}
	if (HoldsControlCharacter(address.secret))
	{
		return "sv_webstoreSecret holds a line break or another control character";
	}
	if (!address.caFile.empty() && !IsReadableFile(address.caFile))
	{
		return "sv_webstoreCaFile names no file the server can read";
	}
	return std::nullopt;
}

bool CrossesNetworkInClear(const std::string& url)
{
	if (!HasScheme(url, "http://"))
	{
		return false;
	}
	auto hostAndPort = HostAndPort(url);
	if (!hostAndPort)
	{
		return true;
	}
	const std::string& host = hostAndPort->first;
	bool ipv4Loopback = host.starts_with("127.") &&
	                    std::ranges::all_of(host, [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
	return !(ipv4Loopback || host == "[::1]" || host == "localhost");
}
}
