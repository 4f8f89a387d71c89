// The split of a byte-form state bag update: the three views lie in the
// packet, and building them again gives the packet back byte for byte.

#include "StateBagPackets.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view packet(reinterpret_cast<const char*>(data), size);
	auto message = ky::SplitStateBagByteForm(packet);
	if (!message)
	{
		return 0;
	}
	for (std::string_view part : {message->id, message->key, message->value})
	{
		if (part.empty() || part.data() < packet.data() || part.data() + part.size() > packet.data() + packet.size())
		{
			std::abort();
		}
	}
	if (ky::BuildStateBagByteForm(message->id, message->key, message->value) != packet)
	{
		std::abort();
	}
	return 0;
}
