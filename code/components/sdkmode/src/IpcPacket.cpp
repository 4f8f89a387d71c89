#include "IpcPacket.h"

#include <cmath>
#include <limits>

namespace kydk
{
namespace
{
std::optional<int64_t> TypeCode(const nlohmann::json& value)
{
	if (value.is_number_integer())
	{
		return value.get<int64_t>();
	}
	if (value.is_number_float() && std::isfinite(value.get<double>()))
	{
		// 3.0 is an event: codes written as floats are truncated. One beyond
		// the 64-bit range names no packet type either; it is held at the
		// range's end rather than converted, which would be undefined.
		constexpr double kBound = 9223372036854775808.0; // 2^63
		double code = std::trunc(value.get<double>());
		if (code >= kBound)
		{
			return std::numeric_limits<int64_t>::max();
		}
		if (code < -kBound)
		{
			return std::numeric_limits<int64_t>::min();
		}
		return static_cast<int64_t>(code);
	}
	return std::nullopt;
}

std::optional<uint32_t> RequestId(const nlohmann::json& value)
{
	if (value.is_number_unsigned() && value.get<uint64_t>() <= std::numeric_limits<uint32_t>::max())
	{
		return static_cast<uint32_t>(value.get<uint64_t>());
	}
	if (value.is_number_integer() && value.get<int64_t>() >= 0 &&
	    value.get<int64_t>() <= std::numeric_limits<uint32_t>::max())
	{
		return static_cast<uint32_t>(value.get<int64_t>());
	}
	return std::nullopt;
}
}

IpcDecoded DecodePacket(std::string_view text)
{
	if (text.empty())
	{
		return IpcMalformed{"Invalid IPC JSON packet, the frame is empty"};
	}
	nlohmann::json packet = nlohmann::json::parse(text, nullptr, false);
	if (packet.is_discarded())
	{
		return IpcMalformed{"Invalid IPC JSON packet, the text is not JSON"};
	}
	if (!packet.is_array())
	{
		return IpcMalformed{"Invalid IPC JSON packet, expected array"};
	}
	if (packet.empty())
	{
		return IpcMalformed{"Invalid IPC JSON packet, the array is empty"};
	}
	auto type = TypeCode(packet[0]);
	if (!type)
	{
		return IpcMalformed{"Invalid IPC JSON packet, the type code is not a number"};
	}

	if (*type == int64_t(IpcPacketType::Request))
	{
		if (packet.size() != 4)
		{
			return IpcMalformed{"Invalid IPC JSON RPC packet array length, expected 4"};
		}
		if (!packet[1].is_string())
		{
			return IpcMalformed{"Invalid IPC JSON RPC packet, the method name is not a string"};
		}
		auto id = RequestId(packet[2]);
		if (!id)
		{
			return IpcMalformed{"Invalid IPC JSON RPC packet, the request id is not an unsigned 32-bit number"};
		}
		return IpcRequest{packet[1].get<std::string>(), *id, std::move(packet[3])};
	}
	if (*type == int64_t(IpcPacketType::Event))
	{
		if (packet.size() != 3)
		{
			return IpcMalformed{"Invalid IPC event JSON packet array length, expected 3"};
		}
		if (!packet[1].is_string())
		{
			return IpcMalformed{"Invalid IPC event JSON packet, the event name is not a string"};
		}
		return IpcEvent{packet[1].get<std::string>(), std::move(packet[2])};
	}
	return IpcIgnored{};
}

std::optional<std::string> EncodeFrame(const nlohmann::json& packet)
{
	// One buffer for header and text: the text is written behind a
	// placeholder header. Console output in another encoding gets U+FFFD for
	// its bad bytes instead of stopping the sender.
	std::string frame(4, '\0');
	nlohmann::detail::serializer<nlohmann::json> writer(nlohmann::detail::output_adapter<char>(frame), ' ',
	                                                    nlohmann::json::error_handler_t::replace);
	writer.dump(packet, false, false, 0);
	size_t length = frame.size() - 4;
	if (length > std::numeric_limits<uint32_t>::max())
	{
		return std::nullopt;
	}
	for (int i = 0; i < 4; ++i)
	{
		frame[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
	}
	return frame;
}
}
