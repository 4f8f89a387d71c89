// libFuzzer target for the HTTP client's response-header reader, which
// reads the header lines of any server a script names. The input is split
// into lines at each line feed (libcurl hands the reader one whole line at a
// time, status lines of interim and redirected responses among them); each
// line goes to the reader, and a model of its rules is kept beside it:
//   - every line is consumed whole;
//   - a line of at least 5 bytes that begins "HTTP/" starts a new response:
//     the headers collected so far are dropped;
//   - a line with ": " adds its name (the bytes before the first ": ") and
//     its value (the bytes after it, less the last two, the line's CR LF,
//     unless fewer than two follow), after the entries of an equal name;
//     a line without one adds nothing; nothing is trimmed further.
// After every line the reader's headers equal the model's, in order.

#include "TransferCallbacks.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"

namespace
{
using Entries = std::vector<std::pair<std::string, std::string>>;

void Model(std::string_view line, Entries& entries)
{
	if (line.size() >= 5 && line.substr(0, 5) == "HTTP/")
	{
		entries.clear();
	}
	size_t separator = line.find(": ");
	if (separator == std::string_view::npos)
	{
		return;
	}
	std::string name(line.substr(0, separator));
	std::string_view value = line.substr(separator + 2);
	if (value.size() >= 2)
	{
		value.remove_suffix(2);
	}
	// After the last entry whose name is equal, letter case aside.
	HttpIgnoreCaseLess less;
	size_t position = entries.size();
	while (position > 0 && less(name, entries[position - 1].first))
	{
		--position;
	}
	entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position), {name, std::string(value)});
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	auto transfer = std::make_shared<CurlData>();
	transfer->responseHeaders = std::make_shared<HttpResponseHeaders>();
	std::shared_ptr<CurlData> reference = transfer;

	std::string input(reinterpret_cast<const char*>(data), size);
	Entries model;
	size_t start = 0;
	while (start < input.size())
	{
		size_t end = input.find('\n', start);
		end = end == std::string::npos ? input.size() : end + 1;
		// The reader's bytes are its own copy, as libcurl's buffer is.
		std::string line = input.substr(start, end - start);
		Check(OnTransferHeader(line.data(), 1, line.size(), &reference) == line.size());
		Model(line, model);

		Entries held(transfer->responseHeaders->begin(), transfer->responseHeaders->end());
		Check(held == model);
		start = end;
	}
	return 0;
}
