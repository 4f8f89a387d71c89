// A walk over the headers of one MessagePack object before msgpack-c parses
// it. msgpack-c allocates the storage of an array or map as soon as it reads
// the header, so five bytes claiming four billion elements would make it ask
// for about 100 GB. Every element needs at least one byte, so a header whose
// claim cannot fit in the bytes that remain can never complete: the decoder
// reports such input as incomplete without handing it to msgpack-c.
#pragma once

#include <cstddef>

namespace luamsgpack
{
// True when the object starting at `offset` claims more values than the
// bytes up to `end` can hold. False for everything else (complete objects,
// truncated strings, invalid bytes), which msgpack-c then judges itself.
bool ClaimsMoreThanItHolds(const char* data, size_t offset, size_t end);
}
