#pragma once

// Script values (msgpack objects) to JSON and back, for the deferral's
// cards, card answers and handover data. Both directions copy their strings
// into the target's own storage.

#include "KyExport.h"

#include <msgpack.hpp>
#include <rapidjson/document.h>

#include <optional>
#include <string>

namespace ky
{
// Throws msgpack::type_error ("bad cast") for a map whose keys do not fit.
KY_EXPORT void MsgpackToJson(const msgpack::object& object, rapidjson::Value& value,
                             rapidjson::Document::AllocatorType& allocator);

// Throws msgpack::container_size_overflow for 2^32 or more elements.
KY_EXPORT void JsonToMsgpack(const rapidjson::Value& value, msgpack::object& object, msgpack::zone& zone);

// Compact text; empty when the value holds NaN or an infinity.
KY_EXPORT std::optional<std::string> WriteJson(const rapidjson::Value& value);

// One document, a leading UTF-8 byte-order mark skipped; false on a parse
// error.
KY_EXPORT bool ParseJson(const std::string& text, rapidjson::Document& document);
}
