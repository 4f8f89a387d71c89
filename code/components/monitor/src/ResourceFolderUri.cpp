/*
 * Builds and reads folder URIs with libcurl's URL API. One direction encodes path and name
 * separately; the other splits the URI first and decodes each part afterwards, so the two mirror
 * each other.
 */
#include "ResourceFolderUri.h"

#include "resources/ServerResourceMounter.h"

#include <curl/curl.h>

#include <memory>

namespace ky
{
namespace
{
struct UrlDeleter
{
	void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlTextDeleter
{
	void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> GetPart(CURLU* url, CURLUPart part)
{
	char* raw = nullptr;
	if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw)
	{
		return std::nullopt;
	}
	// The library allocated this text, so it goes back through curl_free, even if making the copy
	// throws.
	std::unique_ptr<char, CurlTextDeleter> text(raw);
	return std::string(text.get());
}
}

std::string MakeResourceFolderUri(const std::string& folder, const std::string& name)
{
	Url url(curl_url());
	if (!url)
	{
		return {};
	}
	// Part by part, so that nothing in the folder's name is read as URL
	// syntax; a part the library refuses stays unset.
	curl_url_set(url.get(), CURLUPART_SCHEME, "file", 0);
	curl_url_set(url.get(), CURLUPART_PATH, (folder + "/" + name).c_str(), CURLU_URLENCODE);
	curl_url_set(url.get(), CURLUPART_FRAGMENT, name.c_str(), CURLU_URLENCODE);
	return GetPart(url.get(), CURLUPART_URL).value_or(std::string());
}

std::optional<ResourceFolderLocation> ParseResourceFolderUri(const std::string& uri)
{
	Url url(curl_url());
	if (!url || curl_url_set(url.get(), CURLUPART_URL, uri.c_str(), 0) != CURLUE_OK)
	{
		return std::nullopt;
	}
	// Both parts are fetched still encoded: a "%23" in a folder's name turns into "#" only once
	// the fragment is already apart, so it cannot be taken for the separator.
	auto path = GetPart(url.get(), CURLUPART_PATH);
	auto fragment = GetPart(url.get(), CURLUPART_FRAGMENT);
	if (!path || path->empty() || !fragment || fragment->empty())
	{
		return std::nullopt;
	}
	// Drive-letter paths ("/C:/...") do not occur here: the leading "/" is
	// the root.
	auto decodedPath = DecodePercentEscapes(*path, BrokenEscape::KeepAsItself);
	auto decodedName = DecodePercentEscapes(*fragment, BrokenEscape::KeepAsItself);
	if (!decodedPath || !decodedName)
	{
		return std::nullopt;
	}
	return ResourceFolderLocation{std::move(*decodedPath), std::move(*decodedName)};
}
}
