// The bit-form state bag update reader: whatever it accepts is rebuilt and
// read back the same.

#include "StateBagPackets.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view packet(reinterpret_cast<const char*>(data), size);
	auto update = ky::ReadStateBagBitForm(packet);
	if (!update)
	{
		return 0;
	}
	if (update->id.empty() || update->key.empty() || update->value.empty())
	{
		std::abort();
	}
	std::string_view rebuilt = ky::BuildStateBagBitForm(update->id, update->key, update->value);
	auto again = ky::ReadStateBagBitForm(rebuilt);
	if (!again || again->id != update->id || again->key != update->key || again->value != update->value)
	{
		std::abort();
	}
	return 0;
}
