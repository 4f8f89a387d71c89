#pragma once

// Posts a crash dump as a multipart form to the crash-upload endpoint.

#include <expected>
#include <string>

namespace crash
{
enum class DumpKind
{
	Crash,
	LiveHang, // a hung loop's dump of the still running server
};

// baseUrl is scheme and host ("https://crash.example"); the path is the
// endpoint's own, the query and form fields follow from the kind of dump.
// Returns the response body (the report id).
std::expected<std::string, std::string> UploadDump(const std::string& baseUrl, const std::string& dumpPath,
                                                   DumpKind kind);
}
