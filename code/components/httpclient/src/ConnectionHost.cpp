#include "HttpClient.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

// libcurl's own reading of the URL, so that the host matches the one its
// connection limit counts (a user part, an IPv6 literal or a default port
// read the same way).
std::string HttpClient::ConnectionHost(const std::string& url)
{
	std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
	if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
	{
		return {};
	}
	char* host = nullptr;
	char* port = nullptr;
	std::string key;
	if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
	    curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
	{
		for (const char* c = host; *c; ++c)
		{
			key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
		}
		key += ':';
		key += port;
	}
	curl_free(host);
	curl_free(port);
	return key;
}
