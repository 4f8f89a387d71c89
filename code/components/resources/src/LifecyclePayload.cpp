/*
 * Packs a resource's name into a msgpack buffer and returns the bytes by explicit size.
 */
#include "LifecyclePayload.h"

#include <msgpack.hpp>

namespace ky
{
std::string PackLifecyclePayload(const std::string& resourceName)
{
	msgpack::sbuffer buffer;
	msgpack::packer<msgpack::sbuffer> packer(buffer);
	packer.pack_array(1);
	packer.pack(resourceName);
	return std::string(buffer.data(), buffer.size());
}
}
