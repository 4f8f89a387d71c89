/*
 * Converts JavaScript values to msgpack and back by walking them recursively: Pack serves
 * PackValue and PackArguments, and UnpackValue does the reverse for UnpackArguments. Each
 * successful Pack writes exactly one msgpack value, which keeps array and map headers in step with
 * what follows them. Functions and references go through the ConversionHooks, so the conversion
 * keeps no state of its own. When packing fails, the bytes already written stay in the buffer, so
 * the caller must drop it.
 */
#include "ValueConversion.h"

#include "Utf8Text.h"

#include <node_buffer.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace ky
{
namespace
{
// Counted from 0 at the outermost value, so depth 64 still packs and 65 is refused. PackArguments
// starts its elements at 1, since the array around them takes level 0.
constexpr int kMaxDepth = 64;
constexpr int8_t kReferenceExtension = 10;
constexpr int8_t kCallbackExtension = 11;
constexpr int8_t kFirstVectorExtension = 20;
constexpr int8_t kLastVectorExtension = 23;

v8::Local<v8::String> Text(v8::Isolate* isolate, const char* text, size_t length)
{
	return v8::String::NewFromUtf8(isolate, text, v8::NewStringType::kNormal, static_cast<int>(length))
	    .FromMaybe(v8::String::Empty(isolate));
}

v8::MaybeLocal<v8::Value> BufferOf(v8::Isolate* isolate, const char* bytes, size_t length)
{
	v8::Local<v8::Object> buffer;
	if (!node::Buffer::Copy(isolate, bytes, length).ToLocal(&buffer))
	{
		return {};
	}
	return buffer;
}

void PackNumber(double number, msgpack::packer<msgpack::sbuffer>& packer)
{
	constexpr double kTwoTo63 = 9223372036854775808.0;
	// Whole numbers from -2^63 up to but not including 2^64 become integers; non-negative ones go
	// unsigned, which covers the upper half from 2^63. So 3 packs as an integer, while 3.5, 1e20,
	// NaN and the infinities pack as doubles.
	if (std::isfinite(number) && number == std::trunc(number) && number >= -kTwoTo63 && number < 2 * kTwoTo63)
	{
		if (number >= 0)
		{
			packer.pack_uint64(static_cast<uint64_t>(number));
		}
		else
		{
			packer.pack_int64(static_cast<int64_t>(number));
		}
		return;
	}
	packer.pack_double(number);
}

void PackText(v8::Isolate* isolate, v8::Local<v8::Value> value, msgpack::packer<msgpack::sbuffer>& packer)
{
	v8::String::Utf8Value text(isolate, value);
	packer.pack_str(static_cast<uint32_t>(text.length()));
	packer.pack_str_body(*text, static_cast<uint32_t>(text.length()));
}

void PackBytes(const void* data, size_t length, msgpack::packer<msgpack::sbuffer>& packer)
{
	packer.pack_bin(static_cast<uint32_t>(length));
	packer.pack_bin_body(static_cast<const char*>(data), static_cast<uint32_t>(length));
}

bool PackFunction(v8::Local<v8::Context> context, v8::Local<v8::Function> function, const ConversionHooks& hooks,
                  msgpack::packer<msgpack::sbuffer>& packer)
{
	v8::Isolate* isolate = context->GetIsolate();
	std::string reference;
	v8::Local<v8::String> key = Text(isolate, kReferenceProperty, std::strlen(kReferenceProperty));
	v8::Local<v8::Value> named;
	// A function made for a received reference already names it, so it goes back under the same
	// reference instead of a new one. Only an own property counts, not one found on the prototype
	// chain.
	if (function->HasOwnProperty(context, key).FromMaybe(false) && function->Get(context, key).ToLocal(&named) &&
	    named->IsString())
	{
		reference = *v8::String::Utf8Value(isolate, named);
	}
	if (reference.empty())
	{
		reference = hooks.referenceFor(function);
		if (reference.empty())
		{
			return false;
		}
	}
	packer.pack_ext(reference.size(), kReferenceExtension);
	packer.pack_ext_body(reference.data(), static_cast<uint32_t>(reference.size()));
	return true;
}

bool Pack(v8::Local<v8::Context> context, v8::Local<v8::Value> value, const ConversionHooks& hooks,
          msgpack::packer<msgpack::sbuffer>& packer, int depth)
{
	v8::Isolate* isolate = context->GetIsolate();
	if (depth > kMaxDepth)
	{
		isolate->ThrowException(v8::Exception::RangeError(
			v8::String::NewFromUtf8Literal(isolate, "Value is nested too deeply to be packed")));
		return false;
	}
	if (value->IsNullOrUndefined() || value->IsSymbol())
	{
		packer.pack_nil();
		return true;
	}
	if (value->IsBoolean())
	{
		value->IsTrue() ? packer.pack_true() : packer.pack_false();
		return true;
	}
	if (value->IsNumber())
	{
		PackNumber(value.As<v8::Number>()->Value(), packer);
		return true;
	}
	if (value->IsBigInt())
	{
		packer.pack_int64(value.As<v8::BigInt>()->Int64Value());
		return true;
	}
	if (value->IsString())
	{
		PackText(isolate, value, packer);
		return true;
	}
	// Functions, buffer views, buffers and arrays are all objects to V8 as well, so they must be
	// tested before IsObject, whose branch would pack them as maps.
	if (value->IsFunction())
	{
		return PackFunction(context, value.As<v8::Function>(), hooks, packer);
	}
	if (value->IsArrayBufferView())
	{
		auto view = value.As<v8::ArrayBufferView>();
		// A view may cover just part of its buffer; CopyContents takes that part only, so
		// subarray(2, 5) of a byte array packs 3 bytes.
		std::vector<char> bytes(view->ByteLength());
		view->CopyContents(bytes.data(), bytes.size());
		PackBytes(bytes.data(), bytes.size(), packer);
		return true;
	}
	if (value->IsArrayBuffer())
	{
		auto buffer = value.As<v8::ArrayBuffer>();
		PackBytes(buffer->Data(), buffer->ByteLength(), packer);
		return true;
	}
	if (value->IsArray())
	{
		auto array = value.As<v8::Array>();
		// The header is written first, so the length is read once and exactly that many elements
		// follow, even if a getter alters the array meanwhile. Elements that read as undefined
		// pack as nil and keep their place.
		uint32_t length = array->Length();
		packer.pack_array(length);
		for (uint32_t i = 0; i < length; ++i)
		{
			v8::Local<v8::Value> element;
			if (!array->Get(context, i).ToLocal(&element) || !Pack(context, element, hooks, packer, depth + 1))
			{
				return false;
			}
		}
		return true;
	}
	if (value->IsObject())
	{
		auto object = value.As<v8::Object>();
		v8::Local<v8::Array> keys;
		if (!object->GetOwnPropertyNames(context).ToLocal(&keys))
		{
			return false;
		}
		// As with arrays, the count is fixed before any getter runs; a property removed on the way
		// still writes its key, and a value that now reads as undefined packs as nil.
		packer.pack_map(keys->Length());
		for (uint32_t i = 0; i < keys->Length(); ++i)
		{
			v8::Local<v8::Value> key;
			v8::Local<v8::Value> element;
			if (!keys->Get(context, i).ToLocal(&key) || !object->Get(context, key).ToLocal(&element))
			{
				return false;
			}
			PackText(isolate, key, packer);
			if (!Pack(context, element, hooks, packer, depth + 1))
			{
				return false;
			}
		}
		return true;
	}
	packer.pack_nil();
	return true;
}

float LittleEndianFloat(const char* bytes)
{
	// Assembled byte by byte, so the result depends neither on the host's byte order nor on
	// alignment: 00 00 80 3F gives 0x3F800000, which is 1.0.
	uint32_t bits = static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 |
	                static_cast<uint8_t>(bytes[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
	float value;
	std::memcpy(&value, &bits, sizeof(value));
	return value;
}

v8::MaybeLocal<v8::Value> UnpackExtension(v8::Local<v8::Context> context, const msgpack::object_ext& extension,
                                          const ConversionHooks& hooks)
{
	v8::Isolate* isolate = context->GetIsolate();
	int8_t type = extension.type();
	if (type == kReferenceExtension || type == kCallbackExtension)
	{
		return hooks.valueForReference(std::string(extension.data(), extension.size));
	}
	if (type >= kFirstVectorExtension && type <= kLastVectorExtension)
	{
		// Type 20 has two components, 21 three, 22 and 23 four, but never more than the payload
		// holds: type 21 with 8 bytes gives two. This bound keeps the reads below inside the
		// extension.
		uint32_t count = std::min<uint32_t>(type == kFirstVectorExtension ? 2 : type == 21 ? 3 : 4, extension.size / 4);
		v8::Local<v8::Array> components = v8::Array::New(isolate, static_cast<int>(count));
		for (uint32_t i = 0; i < count; ++i)
		{
			if (components->Set(context, i, v8::Number::New(isolate, LittleEndianFloat(extension.data() + 4 * i)))
			        .IsNothing())
			{
				return {};
			}
		}
		return components;
	}
	// An extension of any other type becomes null rather than failing the whole message.
	return v8::Null(isolate);
}
}

v8::MaybeLocal<v8::Value> TextOrBuffer(v8::Isolate* isolate, const char* bytes, size_t length)
{
	if (IsWellFormedUtf8(std::string_view(bytes, length)))
	{
		return Text(isolate, bytes, length);
	}
	return BufferOf(isolate, bytes, length);
}

bool PackValue(v8::Local<v8::Context> context, v8::Local<v8::Value> value, const ConversionHooks& hooks,
               msgpack::packer<msgpack::sbuffer>& packer)
{
	return Pack(context, value, hooks, packer, 0);
}

bool PackArguments(v8::Local<v8::Context> context, const v8::Local<v8::Value>* values, int count,
                   const ConversionHooks& hooks, msgpack::sbuffer* out)
{
	msgpack::packer<msgpack::sbuffer> packer(out);
	packer.pack_array(static_cast<uint32_t>(count));
	for (int i = 0; i < count; ++i)
	{
		if (!Pack(context, values[i], hooks, packer, 1))
		{
			return false;
		}
	}
	return true;
}

v8::MaybeLocal<v8::Value> UnpackValue(v8::Local<v8::Context> context, const msgpack::object& object,
                                      const ConversionHooks& hooks)
{
	v8::Isolate* isolate = context->GetIsolate();
	switch (object.type)
	{
		case msgpack::type::NIL:
			return v8::Null(isolate);
		case msgpack::type::BOOLEAN:
			return v8::Boolean::New(isolate, object.via.boolean);
		case msgpack::type::POSITIVE_INTEGER:
			return v8::Number::New(isolate, static_cast<double>(object.via.u64));
		case msgpack::type::NEGATIVE_INTEGER:
			return v8::Number::New(isolate, static_cast<double>(object.via.i64));
		case msgpack::type::FLOAT32:
		case msgpack::type::FLOAT64:
			// msgpack-c keeps 32-bit floats widened to double in the same member, so one read
			// serves both.
			return v8::Number::New(isolate, object.via.f64);
		case msgpack::type::STR:
			return TextOrBuffer(isolate, object.via.str.ptr, object.via.str.size);
		case msgpack::type::BIN:
			return BufferOf(isolate, object.via.bin.ptr, object.via.bin.size);
		case msgpack::type::ARRAY:
		{
			v8::Local<v8::Array> array = v8::Array::New(isolate, static_cast<int>(object.via.array.size));
			for (uint32_t i = 0; i < object.via.array.size; ++i)
			{
				v8::Local<v8::Value> element;
				if (!UnpackValue(context, object.via.array.ptr[i], hooks).ToLocal(&element) ||
				    array->Set(context, i, element).IsNothing())
				{
					return {};
				}
			}
			return array;
		}
		case msgpack::type::MAP:
		{
			v8::Local<v8::Object> map = v8::Object::New(isolate);
			for (uint32_t i = 0; i < object.via.map.size; ++i)
			{
				const msgpack::object_kv& entry = object.via.map.ptr[i];
				v8::Local<v8::Value> key;
				v8::Local<v8::Value> element;
				if (!UnpackValue(context, entry.key, hooks).ToLocal(&key) ||
				    !UnpackValue(context, entry.val, hooks).ToLocal(&element))
				{
					return {};
				}
				v8::Local<v8::String> keyText;
				// Keys of different msgpack types can become the same text: the integer 1 and the
				// string 1 both name property 1, and the later entry replaces the earlier.
				if (!key->ToString(context).ToLocal(&keyText) || map->Set(context, keyText, element).IsNothing())
				{
					return {};
				}
			}
			return map;
		}
		case msgpack::type::EXT:
			return UnpackExtension(context, object.via.ext, hooks);
	}
	return v8::Null(isolate);
}

v8::MaybeLocal<v8::Array> UnpackArguments(v8::Local<v8::Context> context, const char* bytes, size_t length,
                                          const ConversionHooks& hooks)
{
	v8::Isolate* isolate = context->GetIsolate();
	if (!bytes || length == 0)
	{
		return v8::Array::New(isolate);
	}
	// The handle owns the memory the parsed objects live in, so it must stay in scope until
	// UnpackValue has built the JavaScript values.
	msgpack::object_handle handle;
	try
	{
		// Every header is bounded by the bytes that follow it.
		msgpack::unpack_limit limit(length, length, length, length, length, kMaxDepth);
		// A header claiming 1000 elements in a 10-byte message makes unpack throw before room for
		// them is reserved. kMaxDepth here also bounds the recursion of UnpackValue below.
		handle = msgpack::unpack(bytes, length, nullptr, nullptr, limit);
	}
	catch (const std::exception&)
	{
		// Malformed or cut-off input counts as no arguments, and the C++ exception ends here
		// instead of travelling up through V8.
		return v8::Array::New(isolate);
	}
	if (handle.get().type != msgpack::type::ARRAY)
	{
		return v8::Array::New(isolate);
	}
	v8::Local<v8::Value> values;
	if (!UnpackValue(context, handle.get(), hooks).ToLocal(&values))
	{
		return {};
	}
	// The cast holds because an ARRAY object that unpacks at all gives a v8::Array.
	return values.As<v8::Array>();
}
}
