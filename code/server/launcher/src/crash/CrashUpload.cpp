/*
 * Posts one dump file to an HTTP endpoint as a multipart form and returns the body of the answer,
 * or a text saying why it failed. The dump's kind picks a table row that sets the query, the extra
 * field and the highest status accepted. The call blocks until the transfer ends or times out.
 */
#include "CrashUpload.h"

#include <curl/curl.h>

#include <memory>

namespace crash
{
namespace
{
// libcurl may deliver an answer in several pieces, so each is appended; returning another count
// than it passed would abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out)
{
	static_cast<std::string*>(out)->append(data, size * count);
	return size * count;
}

// How the endpoint takes each kind of dump, in DumpKind's order.
struct UploadForm
{
	const char* query;
	bool withRelease; // the "sentry[release]" field
	long lastAcceptedStatus;
};
// The kind's number is the row index, so a new kind needs its row at the matching place.
constexpr UploadForm kUploadForms[] = {
	{"type=3", true, 299},
	{"type=2", false, 398},
};
}

std::expected<std::string, std::string> UploadDump(const std::string& baseUrl, const std::string& dumpPath,
                                                   DumpKind kind)
{
	const UploadForm& upload = kUploadForms[static_cast<size_t>(kind)];
	if (!baseUrl.starts_with("http://") && !baseUrl.starts_with("https://"))
	{
		return std::unexpected("the upload address must be an http or https URL");
	}

	std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
	if (!curl)
	{
		return std::unexpected("could not create an HTTP request");
	}
	// Declared after the handle, so it is freed before the handle it was made from.
	std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(curl.get()), curl_mime_free);

	if (upload.withRelease)
	{
		curl_mimepart* release = curl_mime_addpart(form.get());
		curl_mime_name(release, "sentry[release]");
		curl_mime_data(release, "v1.0.0.650", CURL_ZERO_TERMINATED);
	}

	curl_mimepart* dump = curl_mime_addpart(form.get());
	curl_mime_name(dump, "upload_file_minidump");
	// The file is read during the transfer, so it must stay in place until then.
	curl_mime_filedata(dump, dumpPath.c_str());

	std::string url = baseUrl + "/crash/upload.php?" + upload.query;
	std::string body;
	curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
	curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
	curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, form.get());
	curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
	curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
	curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
	curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
	curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);

	CURLcode result = curl_easy_perform(curl.get());
	// An HTTP error such as 500 still counts as CURLE_OK here; the status test below catches it.
	if (result != CURLE_OK)
	{
		return std::unexpected(curl_easy_strerror(result));
	}
	long status = 0;
	curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
	// Redirects are not followed, so a 302 ends up here: the second row accepts it (up to 398),
	// the first does not (up to 299).
	if (status < 200 || status > upload.lastAcceptedStatus)
	{
		return std::unexpected("the endpoint answered " + std::to_string(status));
	}
	return body;
}
}
