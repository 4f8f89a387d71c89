#pragma once

// The two forms of a state bag update packet: one change of one key of one
// bag. The bit form (16-bit big-endian length plus 1, bytes, a zero byte, for
// the id and then the key, and the rest as the value) is what every role but
// 1 writes and what HandlePacket reads; the byte form (16-bit little-endian
// lengths, no terminators) is what role 1 writes and what a client's
// second-version message carries.
//
// Building uses a buffer of kStateBagBuildBufferSize bytes per thread and
// form, made on the thread's first packet and reused: the returned view is
// valid until the thread's next packet of that form.

#include "KyExport.h"
#include "StateBagComponent.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
constexpr size_t kStateBagBuildBufferSize = 131072;

// Empty when the key or the value is empty, or when the whole packet does not
// fit the buffer or its length fields: a packet always carries its value.
KY_EXPORT std::string_view BuildStateBagBitForm(std::string_view id, std::string_view key, std::string_view value);
KY_EXPORT std::string_view BuildStateBagByteForm(std::string_view id, std::string_view key, std::string_view value);

struct StateBagUpdate
{
	std::string id;
	std::string key;
	std::string value;
};

// Nothing when the id, the key or the value reads empty.
KY_EXPORT std::optional<StateBagUpdate> ReadStateBagBitForm(std::string_view data);

// Views into data; nothing when a length field runs past the end or any of
// the three parts is empty.
KY_EXPORT std::optional<StateBagUpdateMessage> SplitStateBagByteForm(std::string_view data);
}
