#pragma once

// The editor link's packets: [0, method, id, payload] requests,
// [1, id, result] replies, [2, id, message] error replies and
// [3, name, payload] events, each a JSON array in one frame.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kydk
{
enum class IpcPacketType : int
{
	Request = 0,
	Reply = 1,
	ErrorReply = 2,
	Event = 3,
};

struct IpcRequest
{
	std::string method;
	uint32_t id;
	nlohmann::json payload;
};

struct IpcEvent
{
	std::string name;
	nlohmann::json payload;
};

// A packet the server does not take (replies from the editor, unknown codes).
struct IpcIgnored
{
};

// A malformed packet: the text for OnBadPacket.
struct IpcMalformed
{
	std::string error;
};

using IpcDecoded = std::variant<IpcRequest, IpcEvent, IpcIgnored, IpcMalformed>;

// Never throws: every malformed text becomes IpcMalformed.
IpcDecoded DecodePacket(std::string_view text);

// The whole frame (header and compact text, raw UTF-8 with U+FFFD for bad
// bytes), or nothing when the text cannot be framed (4 GiB or more).
std::optional<std::string> EncodeFrame(const nlohmann::json& packet);

inline constexpr std::string_view kTooLargeText = "Exactly why would you need to send >4GB packet?!";
}
