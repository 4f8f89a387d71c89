#include "UriScheme.h"

#include <curl/curl.h>

#include <memory>

namespace ky
{
std::expected<std::string, std::string> ParseUriScheme(const std::string& uri)
{
	std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
	if (!url)
	{
		return std::unexpected(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
	}

	// Any scheme is fine here: the mounters decide which ones they load.
	CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, uri.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
	if (code != CURLUE_OK)
	{
		return std::unexpected(curl_url_strerror(code));
	}

	char* scheme = nullptr;
	code = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
	if (code != CURLUE_OK)
	{
		return std::unexpected(curl_url_strerror(code));
	}

	std::string result(scheme);
	// libcurl allocated the scheme, so it is released with curl_free, after the copy.
	curl_free(scheme);
	for (char& ch : result)
	{
		if (ch >= 'A' && ch <= 'Z')
		{
			ch = static_cast<char>(ch - 'A' + 'a');
		}
	}
	return result;
}
}
