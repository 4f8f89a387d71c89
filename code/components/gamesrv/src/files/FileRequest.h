#pragma once

// The parts of a /files/ request that decide what is sent: the resource
// and file it names, the conditionals on the hash and one byte range.

#include "KyExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ky::files
{
struct FileTarget
{
	std::string resource;
	std::string file;
};

// "/files/<resource>/<file>" with %XX escapes decoded and any query
// dropped; none for another form, a bad escape or a NUL byte. The names
// are only looked up, never used as paths.
KY_EXPORT std::optional<FileTarget> ParseFileTarget(std::string_view target);

// An If-None-Match value: true when it lists the hash (quoted or not, weak
// or not) or is "*".
KY_EXPORT bool MatchesEntityTag(std::string_view ifNoneMatch, std::string_view hash);

struct ByteRange
{
	uint64_t first = 0;
	uint64_t length = 0;
};

enum class RangeKind
{
	// No Range, a unit other than bytes, or several ranges: the whole file.
	Whole,
	Partial,
	Unsatisfiable,
};

struct RangeAnswer
{
	RangeKind kind = RangeKind::Whole;
	ByteRange range;
};

KY_EXPORT RangeAnswer ParseRange(std::string_view header, uint64_t size);

// Whether a Range may be answered with part of the file as it is now: true
// without an If-Range; with one, only when it is the file's own strong tag
// (the quoted hash). A weak tag or a date (no Last-Modified is sent) never
// holds, and the whole file is the answer, so a resumed download of a file
// that changed is never spliced from two versions.
KY_EXPORT bool RangeValidatorHolds(std::string_view ifRange, std::string_view hash);
}
