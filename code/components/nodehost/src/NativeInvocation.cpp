/*
 * Takes a native's hash, result kind and arguments from JavaScript, runs the native and turns its
 * result back into a JavaScript value. InvokeNativeBinding drives this: ReadHash fills the call's
 * identifier, PushArgument fills a slot and marks its kind for every argument, InvokeNativeOrThrow
 * runs the call, and ReadResult decodes the slots. Slots carry bare pointers into an
 * ArgumentStore, so the store has to live until the result is read. Failures travel as a pending
 * JavaScript exception, after which each step returns at once. TextResult, ObjectResult and
 * InvokeNativeOrThrow can also be called from outside.
 */
#include "NativeInvocation.h"

#include "NativeCatalogue.h"
#include "NodeScriptRuntime.h"
#include "ValueConversion.h"

#include "ArgumentKinds.h"
#include "NativeHash.h"

#include <fmt/printf.h>

#include <cmath>
#include <cstring>
#include <deque>

namespace ky
{
namespace
{
// Texts and byte copies that must outlive the call; deque keeps them put.
struct ArgumentStore
{
	// A short string keeps its characters inside the object itself, so a container that moved its
	// elements while growing would leave earlier slots pointing at dead memory.
	std::deque<std::string> texts;
	std::deque<std::vector<char>> bytes;
};

// Leaves the exception pending and returns normally; the caller must then return to JavaScript
// without doing more work.
void Throw(v8::Isolate* isolate, const std::string& message)
{
	isolate->ThrowException(v8::Exception::Error(
		v8::String::NewFromUtf8(isolate, message.c_str()).FromMaybe(v8::String::Empty(isolate))));
}

// A whole number from -2^31 (a 32-bit hash written signed, as `| 0` gives
// it) to below 2^64, or a BigInt.
bool ReadHash(v8::Local<v8::Context> context, v8::Local<v8::Value> value, uint64_t* hash)
{
	// A BigInt is cut to its low 64 bits without a range check, so -1n arrives as
	// 0xffffffffffffffff.
	if (value->IsBigInt())
	{
		*hash = NativeHashFromScript(value.As<v8::BigInt>()->Uint64Value());
		return true;
	}
	if (value->IsNumber())
	{
		constexpr double kTwoTo64 = 18446744073709551616.0;
		double number = value.As<v8::Number>()->Value();
		// The range is checked before the casts, because converting an out-of-range double to an
		// integer is undefined. Negatives go through int64_t to keep their two's complement bits:
		// -1 becomes 0xffffffffffffffff before NativeHashFromScript sees it.
		if (!std::isfinite(number) || number != std::trunc(number) || number < -2147483648.0 || number >= kTwoTo64)
		{
			return false;
		}
		*hash = NativeHashFromScript(number < 0 ? static_cast<uint64_t>(static_cast<int64_t>(number))
		                                        : static_cast<uint64_t>(number));
		return true;
	}
	return false;
}

bool PushArgument(v8::Isolate* isolate, v8::Local<v8::Value> value, NativeCallContext& call, ArgumentRecord& record,
                  ArgumentStore& store)
{
	// Checked before the index is taken, so a surplus argument never writes past the slots.
	if (call.numArguments >= kMaxNativeSlots)
	{
		Throw(isolate, "too many arguments for a native");
		return false;
	}
	int index = call.numArguments++;
	uint64_t& slot = call.slots[index];
	if (value->IsNullOrUndefined())
	{
		slot = 0;
		// The slot alone looks the same for null, false and the integer 0; the mark tells them
		// apart.
		record.Mark(index, ArgumentKind::Nil);
	}
	else if (value->IsBoolean())
	{
		slot = value->IsTrue() ? 1 : 0;
		record.Mark(index, ArgumentKind::Boolean);
	}
	else if (value->IsBigInt())
	{
		slot = static_cast<uint64_t>(value.As<v8::BigInt>()->Int64Value());
		record.Mark(index, ArgumentKind::Integer);
	}
	else if (value->IsNumber())
	{
		double number = value.As<v8::Number>()->Value();
		// JavaScript doesn't tell 1.0 from 1, so both go as the integer 1, while 1.5 goes as a
		// float. The 9.2e18 bound lies just under 2^63, which keeps the int64_t cast in range;
		// larger numbers, infinities and NaN go as floats.
		bool whole = std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.2e18;
		slot = whole ? static_cast<uint64_t>(static_cast<int64_t>(number)) : FloatSlot(static_cast<float>(number));
		record.Mark(index, whole ? ArgumentKind::Integer : ArgumentKind::Float);
	}
	else if (value->IsString())
	{
		v8::String::Utf8Value text(isolate, value);
		// The pointer must come from the stored copy, since the Utf8Value dies with this branch. A
		// failed conversion is stored as empty text.
		const std::string& kept = store.texts.emplace_back(*text ? *text : "", *text ? text.length() : 0);
		slot = reinterpret_cast<uintptr_t>(kept.c_str());
		record.MarkText(index, kept.size());
	}
	else if (value->IsArrayBufferView())
	{
		auto view = value.As<v8::ArrayBufferView>();
		// One zero byte is added so that a native reading the bytes as C text stops there. It
		// isn't counted in the record: a 3-byte view gives a 4-byte copy marked as 3. What the
		// native writes goes to this copy, not to the script's Buffer.
		auto& copy = store.bytes.emplace_back(view->ByteLength() + 1, '\0');
		view->CopyContents(copy.data(), view->ByteLength());
		slot = reinterpret_cast<uintptr_t>(copy.data());
		record.MarkText(index, view->ByteLength());
	}
	else
	{
		Throw(isolate, "a native takes only numbers, booleans, text, Buffers, null and undefined");
		return false;
	}
	return true;
}

// What a call gives when the host knows no native under its hash: the host
// reports success without running anything, so the slots still hold the
// arguments and must not be read as a result.
v8::Local<v8::Value> ZeroResult(v8::Isolate* isolate, NativeResultKind kind)
{
	if (kind == NativeResultKind::String || kind == NativeResultKind::Object)
	{
		return v8::Null(isolate);
	}
	return v8::Integer::New(isolate, 0);
}

v8::MaybeLocal<v8::Value> ReadResult(NodeScriptRuntime* runtime, v8::Local<v8::Context> context,
                                     NativeResultKind kind, const NativeCallContext& call)
{
	v8::Isolate* isolate = context->GetIsolate();
	if (call.numResults == 0)
	{
		return ZeroResult(isolate, kind);
	}
	uint64_t hash = call.nativeIdentifier;
	// Falling back to Default means the slot is read as a plain integer and never followed as a
	// pointer.
	if ((kind == NativeResultKind::String && !NativeReturnsText(hash)) ||
	    (kind == NativeResultKind::Object && !NativeReturnsObject(hash)))
	{
		kind = NativeResultKind::Default;
	}
	switch (kind)
	{
		case NativeResultKind::Long:
			return v8::Number::New(isolate, static_cast<double>(static_cast<int64_t>(call.slots[0])));
		case NativeResultKind::Float:
			return v8::Number::New(isolate, LowFloat(call.slots[0]));
		case NativeResultKind::String:
			return TextResult(isolate, call);
		case NativeResultKind::Object:
			return ObjectResult(runtime, context, call);
		// Integer lands here too, as does any kind number outside the enum, since the binding
		// casts the script's value unchecked. Only the low 32 bits count: 0xffffffff reads as -1.
		default:
			return v8::Integer::New(isolate, static_cast<int32_t>(call.slots[0]));
	}
}
}

// Follows slot 0 as a pointer without asking the catalogue; ReadResult does that first, and any
// other caller has to know that the native returns text.
v8::MaybeLocal<v8::Value> TextResult(v8::Isolate* isolate, const NativeCallContext& call)
{
	auto* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(call.slots[0]));
	if (!text)
	{
		return v8::Null(isolate);
	}
	// Marked results may contain zero bytes, so their length comes from slot 1; other text ends at
	// its first zero byte.
	size_t length = static_cast<uint32_t>(call.slots[2]) == kBinaryTextResultMarker ? static_cast<size_t>(call.slots[1])
	                                                                                 : std::strlen(text);
	return TextOrBuffer(isolate, text, length);
}

v8::MaybeLocal<v8::Value> ObjectResult(NodeScriptRuntime* runtime, v8::Local<v8::Context> context,
                                       const NativeCallContext& call)
{
	v8::Isolate* isolate = context->GetIsolate();
	auto* bytes = reinterpret_cast<const char*>(static_cast<uintptr_t>(call.slots[0]));
	if (!bytes || call.slots[1] == 0)
	{
		return v8::Null(isolate);
	}
	// One value, not an argument list: wrap it as a one-element array.
	std::string wrapped = std::string("\x91") + std::string(bytes, static_cast<size_t>(call.slots[1]));
	v8::Local<v8::Array> values;
	// A packed 7 is the byte 07; with the prefix it is 91 07, which unpacks to [7], and element 0
	// is the result.
	if (!UnpackArguments(context, wrapped.data(), wrapped.size(), runtime->Hooks()).ToLocal(&values))
	{
		return {};
	}
	return values->Length() > 0 ? values->Get(context, 0) : v8::MaybeLocal<v8::Value>(v8::Null(isolate));
}

bool InvokeNativeOrThrow(NodeScriptRuntime* runtime, NativeCallContext& context, const ArgumentRecord& record)
{
	IScriptHost* host = runtime->GetScriptHost();
	if (host)
	{
		PublishArgumentRecord(context.slots, &record);
	}
	if (host && KY_SUCCEEDED(host->InvokeNative(context)))
	{
		return true;
	}
	char* errorText = nullptr;
	if (host)
	{
		host->GetLastErrorText(&errorText);
	}
	Throw(runtime->GetIsolate(), fmt::sprintf("Execution of native %016llx in script host failed: %s",
	                                          static_cast<unsigned long long>(context.nativeIdentifier),
	                                          errorText && *errorText ? errorText : "Unknown"));
	return false;
}

void InvokeNativeBinding(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	auto* runtime = static_cast<NodeScriptRuntime*>(info.Data().As<v8::External>()->Value());
	v8::Isolate* isolate = info.GetIsolate();
	v8::Local<v8::Context> context = isolate->GetCurrentContext();

	NativeCallContext call{};
	// Every slot is zeroed, so those left unfilled hold nil.
	ArgumentRecord record;
	if (info.Length() < 1 || !ReadHash(context, info[0], &call.nativeIdentifier))
	{
		Throw(isolate, "a native's hash is a whole number or a BigInt");
		return;
	}
	auto kind = static_cast<NativeResultKind>(info.Length() > 1 ? info[1]->Int32Value(context).FromMaybe(0) : 0);
	// Declared outside the loop so that the copies outlast both the call and ReadResult, which may
	// follow a pointer the native handed back from its arguments.
	ArgumentStore store;
	// Slots count from the third parameter: invokeNative(hash, 2, 5, "a") puts 5 in slot 0 and the
	// text's pointer in slot 1.
	for (int i = 2; i < info.Length(); ++i)
	{
		if (!PushArgument(isolate, info[i], call, record, store))
		{
			return;
		}
	}
	if (!InvokeNativeOrThrow(runtime, call, record))
	{
		return;
	}
	v8::Local<v8::Value> result;
	// An empty result means that decoding failed, so no return value is set.
	if (ReadResult(runtime, context, kind, call).ToLocal(&result))
	{
		info.GetReturnValue().Set(result);
	}
}
}
