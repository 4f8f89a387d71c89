// The event fragment reader: an accepted packet holds the data its length
// claims, and writing the fragment again reads back the same.

#include "EventFragments.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view packet(reinterpret_cast<const char*>(data), size);
	auto fragment = ky::ReadFragmentPacket(packet);
	if (!fragment)
	{
		return 0;
	}
	if (fragment->data.size() > 1023 || ky::kFragmentHeaderBytes + fragment->data.size() > size)
	{
		std::abort();
	}
	auto again = ky::ReadFragmentPacket(
	    ky::WriteFragmentPacket(fragment->eventId, fragment->index, fragment->count, fragment->data));
	if (!again || again->eventId != fragment->eventId || again->index != fragment->index ||
	    again->count != fragment->count || again->data != fragment->data)
	{
		std::abort();
	}
	return 0;
}
