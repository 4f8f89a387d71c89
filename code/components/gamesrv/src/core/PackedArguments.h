#pragma once

// The argument list of a script event: the values as one msgpack array.

#include <msgpack.hpp>

#include <string>

namespace ky
{
inline std::string PackedArguments(const auto&... values)
{
	msgpack::sbuffer buffer;
	msgpack::packer<msgpack::sbuffer> packer(buffer);
	packer.pack_array(sizeof...(values));
	(packer.pack(values), ...);
	return std::string(buffer.data(), buffer.size());
}
}
