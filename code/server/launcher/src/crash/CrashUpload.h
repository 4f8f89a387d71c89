#pragma once

// Posts a crash dump as a multipart form to the crash-upload endpoint.

#include <expected>
#include <string>

namespace crash
{
// baseUrl is scheme and host ("https://crash.example"); the path and query
// are the endpoint's own. Returns the response body (the report id).
std::expected<std::string, std::string> UploadDump(const std::string& baseUrl, const std::string& dumpPath);
}
