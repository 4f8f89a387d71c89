/*
 * Turns msgpack values into JSON values and back, and JSON values into text and back. Both
 * converters recurse through arrays and maps and take memory from the caller's rapidjson allocator
 * or msgpack zone, so a result must not outlive it. A round trip does not keep every type: binary
 * data and integer map keys come back as strings, and extension values as nil. Unsupported map
 * keys and oversized containers end a conversion with a msgpack exception.
 */
#include "core/ScriptJson.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>

namespace ky
{
namespace
{
std::string KeyText(const msgpack::object& key)
{
	if (key.type == msgpack::type::STR)
	{
		return std::string(key.via.str.ptr, key.via.str.size);
	}
	if (key.type == msgpack::type::BIN)
	{
		return std::string(key.via.bin.ptr, key.via.bin.size);
	}
	throw msgpack::type_error();
}

// Only the signed 32-bit range is accepted: 2147483647 becomes its decimal text, while 2147483648
// throws.
std::string IntegerKeyText(const msgpack::object& key)
{
	int64_t number = 0;
	if (key.type == msgpack::type::POSITIVE_INTEGER && key.via.u64 <= std::numeric_limits<int32_t>::max())
	{
		number = static_cast<int64_t>(key.via.u64);
	}
	else if (key.type == msgpack::type::NEGATIVE_INTEGER && key.via.i64 >= std::numeric_limits<int32_t>::min())
	{
		number = key.via.i64;
	}
	else
	{
		throw msgpack::type_error();
	}
	return std::to_string(number);
}

void MapToJson(const msgpack::object_map& map, rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator)
{
	value.SetObject();
	if (map.size == 0)
	{
		return;
	}
	// The first key decides how all of them are read. After a string key, binary keys pass too but
	// an integer throws; a map that starts with a binary key throws at once.
	bool stringKeys = map.ptr[0].key.type == msgpack::type::STR;
	// Ordered by key bytes; a repeated key keeps its last value.
	std::map<std::string, const msgpack::object*> members;
	for (uint32_t i = 0; i < map.size; ++i)
	{
		const auto& entry = map.ptr[i];
		members[stringKeys ? KeyText(entry.key) : IntegerKeyText(entry.key)] = &entry.val;
	}
	// Integer keys are already text here, so 1, 2 and 10 come out in the order "1", "10", "2".
	for (const auto& [key, member] : members)
	{
		rapidjson::Value converted;
		MsgpackToJson(*member, converted, allocator);
		// The key is copied into the allocator because members dies with this call.
		value.AddMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size()), allocator),
		                converted, allocator);
	}
}

uint32_t CheckedSize(size_t size)
{
	if (size > std::numeric_limits<uint32_t>::max())
	{
		throw msgpack::container_size_overflow("container size overflow");
	}
	return static_cast<uint32_t>(size);
}

void CopyString(const char* data, size_t size, msgpack::object& object, msgpack::zone& zone)
{
	uint32_t length = CheckedSize(size);
	// The zone owns this copy, so the object does not depend on the source text. No terminator is
	// written; readers must go by the size.
	char* storage = static_cast<char*>(zone.allocate_align(length ? length : 1));
	std::copy_n(data, length, storage);
	object.type = msgpack::type::STR;
	object.via.str.ptr = storage;
	object.via.str.size = length;
}
}

void MsgpackToJson(const msgpack::object& object, rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator)
{
	switch (object.type)
	{
		case msgpack::type::NIL:
			value.SetNull();
			break;
		case msgpack::type::BOOLEAN:
			value.SetBool(object.via.boolean);
			break;
		case msgpack::type::POSITIVE_INTEGER:
			value.SetUint64(object.via.u64);
			break;
		case msgpack::type::NEGATIVE_INTEGER:
			value.SetInt64(object.via.i64);
			break;
		case msgpack::type::FLOAT64:
			value.SetDouble(object.via.f64);
			break;
		case msgpack::type::FLOAT32:
			// The value keeps its 32-bit precision: a float of 0.1 is passed on as
			// 0.10000000149011612.
			value.SetDouble(static_cast<double>(static_cast<float>(object.via.f64)));
			break;
		case msgpack::type::STR:
			value.SetString(object.via.str.ptr, object.via.str.size, allocator);
			break;
		case msgpack::type::BIN:
			value.SetString(object.via.bin.ptr, object.via.bin.size, allocator);
			break;
		case msgpack::type::ARRAY:
			value.SetArray();
			for (uint32_t i = 0; i < object.via.array.size; ++i)
			{
				rapidjson::Value element;
				MsgpackToJson(object.via.array.ptr[i], element, allocator);
				value.PushBack(element, allocator);
			}
			break;
		case msgpack::type::MAP:
			MapToJson(object.via.map, value, allocator);
			break;
		default:
			// Extension values end up here, script function references among them.
			value.SetNull();
			break;
	}
}

void JsonToMsgpack(const rapidjson::Value& value, msgpack::object& object, msgpack::zone& zone)
{
	if (value.IsNull())
	{
		object = msgpack::object();
	}
	else if (value.IsBool())
	{
		object = msgpack::object(value.GetBool());
	}
	else if (value.IsInt())
	{
		object = msgpack::object(static_cast<int64_t>(value.GetInt()));
	}
	else if (value.IsUint())
	{
		object = msgpack::object(static_cast<uint64_t>(value.GetUint()));
	}
	else if (value.IsInt64())
	{
		object = msgpack::object(value.GetInt64());
	}
	else if (value.IsUint64())
	{
		object = msgpack::object(value.GetUint64());
	}
	else if (value.IsNumber())
	{
		// IsNumber is also true for integers, so it must come after the integer tests, or whole
		// numbers above 2^53 could be rounded. As it stands, 1 becomes an integer and 1.0 a
		// floating-point value.
		object = msgpack::object(value.GetDouble());
	}
	else if (value.IsString())
	{
		CopyString(value.GetString(), value.GetStringLength(), object, zone);
	}
	else if (value.IsArray())
	{
		uint32_t size = CheckedSize(value.Size());
		auto* elements = static_cast<msgpack::object*>(zone.allocate_align(sizeof(msgpack::object) * (size ? size : 1)));
		for (uint32_t i = 0; i < size; ++i)
		{
			JsonToMsgpack(value[i], elements[i], zone);
		}
		object.type = msgpack::type::ARRAY;
		object.via.array.ptr = elements;
		object.via.array.size = size;
	}
	else
	{
		// Sorted by key; the first of a repeated key wins.
		std::map<std::string, const rapidjson::Value*> members;
		for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
		{
			members.try_emplace(std::string(it->name.GetString(), it->name.GetStringLength()), &it->value);
		}
		// Counted from members rather than from value, since repeats are gone: {"a":1,"a":2} gives
		// one entry, with the value 1.
		uint32_t size = CheckedSize(members.size());
		auto* entries = static_cast<msgpack::object_kv*>(zone.allocate_align(sizeof(msgpack::object_kv) * (size ? size : 1)));
		uint32_t i = 0;
		for (const auto& [key, member] : members)
		{
			CopyString(key.data(), key.size(), entries[i].key, zone);
			JsonToMsgpack(*member, entries[i].val, zone);
			++i;
		}
		object.type = msgpack::type::MAP;
		object.via.map.ptr = entries;
		object.via.map.size = size;
	}
}

// The writer refuses NaN and infinity, which JSON cannot express; the text written so far is then
// dropped and the caller gets nullopt.
std::optional<std::string> WriteJson(const rapidjson::Value& value)
{
	rapidjson::StringBuffer buffer;
	rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
	if (!value.Accept(writer))
	{
		return std::nullopt;
	}
	return std::string(buffer.GetString(), buffer.GetSize());
}

// Reads by size, so the text needs no terminator, and skips a leading UTF-8 byte order mark. Empty
// text is an error, and so is anything but whitespace after the first value.
bool ParseJson(const std::string& text, rapidjson::Document& document)
{
	rapidjson::MemoryStream memory(text.data(), text.size());
	rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
	document.ParseStream(input);
	return !document.HasParseError();
}
}
