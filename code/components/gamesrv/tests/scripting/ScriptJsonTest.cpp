// Script values to JSON and back, as cards and handover data use them.

#include "core/ScriptJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ky
{
namespace
{
// Takes a value the whole way: pack writes it as msgpack bytes, these are unpacked, converted and
// written as JSON text. When WriteJson gives no text, the result is "<unwritable>", which no JSON
// value could be mistaken for.
std::string ToJsonText(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& pack)
{
	msgpack::sbuffer buffer;
	msgpack::packer<msgpack::sbuffer> packer(buffer);
	pack(packer);
	// The handle owns the memory of the unpacked object, so it has to stay alive while
	// MsgpackToJson reads from it.
	msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
	rapidjson::Document document;
	MsgpackToJson(handle.get(), document, document.GetAllocator());
	return WriteJson(document).value_or("<unwritable>");
}

TEST(ScriptJson, MsgpackValuesBecomeJson)
{
	// Integer keys are sorted as text, so "10" comes before "2". The float 0.1f is widened to a
	// double, which shows its rounding as 0.10000000149011612. The largest uint64_t must stay
	// unsigned, or it would come out as -1.
	struct Case
	{
		const char* name;
		std::function<void(msgpack::packer<msgpack::sbuffer>&)> pack;
		std::string json;
	} cases[] = {
	    {"string keys sorted", [](auto& p) { p.pack_map(2); p.pack("b"); p.pack(1); p.pack("a"); p.pack(2); }, R"({"a":2,"b":1})"},
	    {"integer keys as text order", [](auto& p) { p.pack_map(2); p.pack(2); p.pack("two"); p.pack(10); p.pack("ten"); }, R"({"10":"ten","2":"two"})"},
	    {"repeated key keeps the last", [](auto& p) { p.pack_map(2); p.pack("x"); p.pack(1); p.pack("x"); p.pack(2); }, R"({"x":2})"},
	    {"empty map", [](auto& p) { p.pack_map(0); }, "{}"},
	    {"scalars", [](auto& p) { p.pack_array(5); p.pack_nil(); p.pack(true); p.pack(-5); p.pack(uint64_t(18446744073709551615ull)); p.pack_double(2.5); }, "[null,true,-5,18446744073709551615,2.5]"},
	    {"float32 keeps its precision", [](auto& p) { p.pack(0.1f); }, "0.10000000149011612"},
	    {"bin as string", [](auto& p) { p.pack_bin(2); p.pack_bin_body("hi", 2); }, R"("hi")"},
	    {"ext as null", [](auto& p) { p.pack_ext(1, 10); p.pack_ext_body("r", 1); }, "null"},
	    {"escapes", [](auto& p) { p.pack(std::string("q\"\\\n\x01", 5)); }, R"("q\"\\\n\u0001")"},
	    {"NaN is unwritable", [](auto& p) { p.pack(std::numeric_limits<double>::quiet_NaN()); }, "<unwritable>"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(ToJsonText(c.pack), c.json) << c.name;
	}
}

TEST(ScriptJson, AMapWithMixedKeysIsABadCast)
{
	EXPECT_THROW(ToJsonText([](auto& p) { p.pack_map(2); p.pack(1); p.pack(1); p.pack("a"); p.pack(2); }),
	             msgpack::type_error);
	// A single integer key is refused too when it is as large as 2^40, which doesn't fit in 32
	// bits.
	EXPECT_THROW(ToJsonText([](auto& p) { p.pack_map(1); p.pack(int64_t(1) << 40); p.pack(1); }), msgpack::type_error);
}

TEST(ScriptJson, JsonBecomesMsgpack)
{
	// The type follows how the number is written as well as its value: 1e3 is whole but has an
	// exponent, so it becomes FLOAT64. 4294967295 is above the signed 32-bit range and must not
	// turn negative.
	struct Case
	{
		const char* json;
		msgpack::type::object_type type;
	} cases[] = {
	    {"5", msgpack::type::POSITIVE_INTEGER},
	    {"-5", msgpack::type::NEGATIVE_INTEGER},
	    {"4294967295", msgpack::type::POSITIVE_INTEGER},
	    {"-9000000000", msgpack::type::NEGATIVE_INTEGER},
	    {"1.5", msgpack::type::FLOAT64},
	    {"1e3", msgpack::type::FLOAT64},
	    {"\"text\"", msgpack::type::STR},
	    {"null", msgpack::type::NIL},
	    {"[true]", msgpack::type::ARRAY},
	};
	for (const auto& c : cases)
	{
		rapidjson::Document document;
		ASSERT_TRUE(ParseJson(c.json, document)) << c.json;
		// The zone holds the memory that the converted object points to, so it must live as long
		// as the object is read.
		msgpack::zone zone;
		msgpack::object object;
		JsonToMsgpack(document, object, zone);
		EXPECT_EQ(object.type, c.type) << c.json;
	}
}

TEST(ScriptJson, ObjectsSortTheirKeysAndTheFirstOfARepeatedKeyWins)
{
	rapidjson::Document document;
	// The text starts with a UTF-8 byte order mark, which ParseJson has to skip. Of the two "x"
	// values the first, 1, is kept, while MsgpackToJson keeps the last.
	ASSERT_TRUE(ParseJson("\xEF\xBB\xBF{\"x\":1,\"b\":[1,\"s\"],\"x\":2}", document));
	msgpack::zone zone;
	msgpack::object object;
	JsonToMsgpack(document, object, zone);
	document = rapidjson::Document();
	// The conversion owns its strings: nothing points into the document.
	auto map = object.as<std::map<std::string, msgpack::object>>();
	ASSERT_EQ(map.size(), 2u);
	// The order is read from the raw entries because std::map sorts by itself and would hide an
	// unsorted result.
	EXPECT_EQ(object.via.map.ptr[0].key.as<std::string>(), "b");
	EXPECT_EQ(map["x"].as<int>(), 1);
	EXPECT_EQ(map["b"].via.array.ptr[1].as<std::string>(), "s");
}

TEST(ScriptJson, BadJsonDoesNotParse)
{
	rapidjson::Document document;
	EXPECT_FALSE(ParseJson("{not json", document));
	// The whole text must be one value, so a valid number followed by another is refused.
	EXPECT_FALSE(ParseJson("1 2", document));
}
}
}
