/*
 * Turns one JavaScript call into one native call: arguments become 64-bit slots chosen by their
 * kind letters, the native runs, and its result and out cells become the return value.
 * InstallTypedNatives compiles the natives file as a function and hands it an invoker bound to the
 * runtime. On each call InvokeTyped fills the call context, a record of what the argument slots
 * hold, and a store owning the memory that slots point into. That store has to live until the out
 * cells have been read.
 */
#include "TypedNativeInvocation.h"

#include "NativeInvocation.h"
#include "NodeScriptRuntime.h"
#include "ScriptStream.h"

#include "ArgumentKinds.h"
#include "NameHash.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace ky
{
namespace
{
constexpr const char* kNativesFile = "ostra:/scripting/node/natives_typed.js";

// Texts and byte copies that must outlive the call; deque keeps them put.
struct ArgumentStore
{
	// The slots hold raw pointers to these characters. A short std::string can keep its text
	// inside the object itself, so a container that moves its elements while growing would leave
	// earlier slots pointing at old memory.
	std::deque<std::string> texts;
	std::deque<std::vector<char>> bytes;
	int32_t integerCells[kMaxNativeSlots] = {};
	uint8_t booleanCells[kMaxNativeSlots] = {};
};

std::string Utf8(v8::Isolate* isolate, v8::Local<v8::Value> value)
{
	v8::String::Utf8Value text(isolate, value);
	return *text ? std::string(*text, text.length()) : std::string();
}

// Truncated toward zero; NaN and values outside the 64-bit range give the
// lowest 64-bit integer, as the Lua wrappers give them.
int64_t IntegerOf(double number)
{
	// Written as a negated range test so that NaN, which fails both comparisons, lands here too.
	// The upper bound is exclusive because 2^63 does not fit an int64_t. -2.7 passes and gives -2.
	if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
	{
		return std::numeric_limits<int64_t>::min();
	}
	return static_cast<int64_t>(std::trunc(number));
}

// Only null, undefined and false count, as in Lua; 0 does not. Callers that care about numbers and
// BigInts test for those first.
bool IsFalsy(v8::Local<v8::Value> value)
{
	return value->IsNullOrUndefined() || value->IsFalse();
}

// A string is passed as its text, marked so, for the native to judge: an
// entity's or a player's id in decimal is that id, any other text fails
// the call by the native's name (a made-up 1 would act on entity 1).
uint64_t IntegerSlot(v8::Isolate* isolate, v8::Local<v8::Value> value, ArgumentStore& store, ArgumentRecord& record,
                     int slot)
{
	record.Mark(slot, ArgumentKind::Integer);
	if (value->IsString())
	{
		const std::string& text = store.texts.emplace_back(Utf8(isolate, value));
		record.MarkText(slot, text.size());
		return reinterpret_cast<uintptr_t>(text.c_str());
	}
	if (value->IsNumber())
	{
		return static_cast<uint64_t>(IntegerOf(value.As<v8::Number>()->Value()));
	}
	if (value->IsBigInt())
	{
		return static_cast<uint64_t>(value.As<v8::BigInt>()->Int64Value());
	}
	return IsFalsy(value) ? 0 : 1;
}

// The slot carries a 32-bit float, so a number is rounded to the nearest one: 16777217 arrives as
// 16777216. Values that are neither numbers nor BigInts give 0, numeric strings included.
uint64_t NumberSlot(v8::Local<v8::Value> value)
{
	if (value->IsNumber())
	{
		return FloatSlot(static_cast<float>(value.As<v8::Number>()->Value()));
	}
	if (value->IsBigInt())
	{
		return FloatSlot(static_cast<float>(static_cast<double>(value.As<v8::BigInt>()->Int64Value())));
	}
	return FloatSlot(0.0f);
}

// Numbers are compared with zero before IsFalsy is asked, as IsFalsy would count 0 as true. NaN
// differs from zero and so gives 1, as does any string.
uint64_t BooleanSlot(v8::Local<v8::Value> value)
{
	if (value->IsNumber())
	{
		return value.As<v8::Number>()->Value() == 0.0 ? 0 : 1;
	}
	if (value->IsBigInt())
	{
		return value.As<v8::BigInt>()->Int64Value() == 0 ? 0 : 1;
	}
	return IsFalsy(value) ? 0 : 1;
}

// A text is hashed by its name hash, a whole number gives its low 32 bits;
// everything else is 0.
uint64_t HashSlot(v8::Isolate* isolate, v8::Local<v8::Value> value)
{
	if (value->IsString())
	{
		std::string text = Utf8(isolate, value);
		return HashName(std::string_view(text.c_str()), NameCase::FoldAscii);
	}
	if (value->IsBigInt())
	{
		return static_cast<uint32_t>(value.As<v8::BigInt>()->Uint64Value());
	}
	if (value->IsNumber())
	{
		double number = value.As<v8::Number>()->Value();
		// The step through int64_t lets negative hashes keep their bits: -1 becomes 4294967295,
		// the same slot as that unsigned value. 2.5, NaN and the infinities give 0.
		return std::isfinite(number) && number == std::trunc(number)
		           ? static_cast<uint32_t>(static_cast<uint64_t>(IntegerOf(number)))
		           : 0;
	}
	return 0;
}

// Text as itself, Buffers as their bytes, numbers other than 0 and NaN as
// their text form; anything else is no text (null). The record says which.
uint64_t StringSlot(v8::Isolate* isolate, v8::Local<v8::Value> value, ArgumentStore& store, ArgumentRecord& record,
                    int slot)
{
	bool number = value->IsNumber();
	if (value->IsString() || value->IsBigInt() ||
	    (number && value.As<v8::Number>()->Value() != 0.0 && !std::isnan(value.As<v8::Number>()->Value())))
	{
		const std::string& text = store.texts.emplace_back(Utf8(isolate, value));
		record.MarkText(slot, text.size());
		return reinterpret_cast<uintptr_t>(text.c_str());
	}
	if (value->IsArrayBufferView())
	{
		auto view = value.As<v8::ArrayBufferView>();
		// The extra byte stays zero after the copy, so the bytes can also be read as a terminated
		// string, while the record carries the length without it: a view of 3 bytes gets a 4-byte
		// copy marked as 3.
		auto& copy = store.bytes.emplace_back(view->ByteLength() + 1, '\0');
		view->CopyContents(copy.data(), view->ByteLength());
		record.MarkText(slot, view->ByteLength());
		return reinterpret_cast<uintptr_t>(copy.data());
	}
	record.Mark(slot, ArgumentKind::Nil);
	return 0;
}

// Used when a native returned nothing, so a script still gets a value of the kind it asked for; i,
// l and n share the number 0 through the default.
v8::Local<v8::Value> ZeroResult(v8::Isolate* isolate, char kind)
{
	switch (kind)
	{
		case 'b': return v8::False(isolate);
		case 's':
		case 'o': return v8::Null(isolate);
		case 'v':
		{
			v8::Local<v8::Value> zeros[] = {v8::Number::New(isolate, 0), v8::Number::New(isolate, 0),
			                                v8::Number::New(isolate, 0)};
			return v8::Array::New(isolate, zeros, 3);
		}
		default: return v8::Number::New(isolate, 0);
	}
}

v8::MaybeLocal<v8::Value> Result(NodeScriptRuntime* runtime, v8::Local<v8::Context> context, char kind,
                                 const NativeCallContext& call)
{
	v8::Isolate* isolate = context->GetIsolate();
	if (call.numResults == 0)
	{
		return ZeroResult(isolate, kind);
	}
	switch (kind)
	{
		// The low 32 bits are read as signed, so a slot of 0xFFFFFFFF gives -1.
		case 'i': return v8::Integer::New(isolate, static_cast<int32_t>(call.slots[0]));
		// A JavaScript number is a double, so integers beyond 2^53 may be rounded:
		// 9007199254740993 comes back as 9007199254740992.
		case 'l': return v8::Number::New(isolate, static_cast<double>(static_cast<int64_t>(call.slots[0])));
		case 'n': return v8::Number::New(isolate, LowFloat(call.slots[0]));
		case 'b': return v8::Boolean::New(isolate, (call.slots[0] & 0xff) != 0);
		case 's': return TextResult(isolate, call);
		case 'o': return ObjectResult(runtime, context, call);
		case 'v':
		{
			v8::Local<v8::Value> components[] = {v8::Number::New(isolate, LowFloat(call.slots[0])),
			                                      v8::Number::New(isolate, LowFloat(call.slots[1])),
			                                      v8::Number::New(isolate, LowFloat(call.slots[2]))};
			return v8::Array::New(isolate, components, 3);
		}
		default: return v8::Undefined(isolate);
	}
}

// Only leaves the exception pending; the C++ code runs on, so each caller must return right after
// it.
void Throw(v8::Isolate* isolate, const char* message)
{
	isolate->ThrowException(v8::Exception::TypeError(v8::String::NewFromUtf8(isolate, message).ToLocalChecked()));
}

// invokeTyped(identifier, result kind, argument kinds, ...arguments)
void InvokeTyped(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	auto* runtime = static_cast<NodeScriptRuntime*>(info.Data().As<v8::External>()->Value());
	v8::Isolate* isolate = info.GetIsolate();
	v8::Local<v8::Context> context = isolate->GetCurrentContext();
	if (info.Length() < 3 || !info[0]->IsUint32() || !info[1]->IsString() || !info[2]->IsString())
	{
		Throw(isolate, "invokeTyped(identifier, result, kinds, ...arguments)");
		return;
	}
	std::string result = Utf8(isolate, info[1]);
	std::string kinds = Utf8(isolate, info[2]);
	if (result.size() != 1 || kinds.size() > static_cast<size_t>(kMaxNativeSlots) - 2)
	{
		Throw(isolate, "invokeTyped: a native has one result kind and at most 30 arguments");
		return;
	}

	NativeCallContext call{};
	// Every slot is zeroed, so those after the arguments hold nil.
	ArgumentRecord record;
	call.nativeIdentifier = info[0].As<v8::Uint32>()->Value();
	ArgumentStore store;
	// Argument values start after the three fixed ones. given and slot advance separately because
	// out cells use a slot but no JavaScript argument: for kinds iIs, slot 0 takes info[3], slot 1
	// points to a cell and slot 2 takes info[4].
	int given = 3;
	for (size_t slot = 0; slot < kinds.size(); ++slot)
	{
		char kind = kinds[slot];
		int index = static_cast<int>(slot);
		if (kind == 'I' || kind == 'B')
		{
			call.slots[slot] = kind == 'I' ? reinterpret_cast<uintptr_t>(&store.integerCells[slot])
			                               : reinterpret_cast<uintptr_t>(&store.booleanCells[slot]);
			record.Mark(index, ArgumentKind::Pointer);
			continue;
		}
		// Missing arguments count as undefined, so a short call converts them to 0, false or nil;
		// surplus ones are never read.
		v8::Local<v8::Value> value = given < info.Length() ? info[given] : v8::Undefined(isolate).As<v8::Value>();
		++given;
		switch (kind)
		{
			case 'i': call.slots[slot] = IntegerSlot(isolate, value, store, record, index); break;
			case 'n': call.slots[slot] = NumberSlot(value); record.Mark(index, ArgumentKind::Float); break;
			case 'b': call.slots[slot] = BooleanSlot(value); record.Mark(index, ArgumentKind::Boolean); break;
			case 'h': call.slots[slot] = HashSlot(isolate, value); record.Mark(index, ArgumentKind::Integer); break;
			case 's': call.slots[slot] = StringSlot(isolate, value, store, record, index); break;
			default: Throw(isolate, "invokeTyped: an unknown argument kind"); return;
		}
	}
	call.numArguments = static_cast<int32_t>(kinds.size());
	if (!InvokeNativeOrThrow(runtime, call, record))
	{
		return;
	}

	// The result comes first, then the out cells in slot order. Result b with kinds iI can give
	// [true, 7]; result 0 with the same kinds gives the bare 7, and with no values the call
	// returns undefined.
	std::vector<v8::Local<v8::Value>> values;
	if (result[0] != '0')
	{
		v8::Local<v8::Value> value;
		if (!Result(runtime, context, result[0], call).ToLocal(&value))
		{
			return;
		}
		values.push_back(value);
	}
	for (size_t slot = 0; slot < kinds.size(); ++slot)
	{
		if (kinds[slot] == 'I')
		{
			values.push_back(v8::Integer::New(isolate, store.integerCells[slot]));
		}
		else if (kinds[slot] == 'B')
		{
			values.push_back(v8::Boolean::New(isolate, store.booleanCells[slot] != 0));
		}
	}
	if (values.size() == 1)
	{
		info.GetReturnValue().Set(values[0]);
	}
	else if (values.size() > 1)
	{
		info.GetReturnValue().Set(v8::Array::New(isolate, values.data(), values.size()));
	}
}
}

bool InstallTypedNatives(NodeScriptRuntime* runtime)
{
	v8::Isolate* isolate = runtime->GetIsolate();
	v8::Local<v8::Context> context = runtime->GetContext();
	OMPtr<kyIStream> stream;
	std::vector<char> bytes;
	std::string path = kNativesFile;
	if (KY_FAILED(runtime->GetScriptHost()->OpenSystemFile(path.data(), stream.GetAddressOf())) ||
	    KY_FAILED(ReadStream(stream.GetRef(), &bytes)))
	{
		runtime->Print(std::string("Could not read ") + kNativesFile + "\n");
		return false;
	}

	// Catches errors from both compiling and running the file, so that they are printed below and
	// do not reach the caller as a pending exception.
	v8::TryCatch tryCatch(isolate);
	v8::Local<v8::String> text;
	v8::Local<v8::Function> invoker;
	if (!v8::String::NewFromUtf8(isolate, bytes.data(), v8::NewStringType::kNormal, static_cast<int>(bytes.size()))
	         .ToLocal(&text) ||
	    !v8::Function::New(context, &InvokeTyped, v8::External::New(isolate, runtime)).ToLocal(&invoker))
	{
		return false;
	}
	v8::ScriptOrigin origin(isolate, v8::String::NewFromUtf8(isolate, kNativesFile).ToLocalChecked());
	v8::ScriptCompiler::Source source(text, origin);
	v8::Local<v8::String> parameter = v8::String::NewFromUtf8Literal(isolate, "invokeTyped");
	v8::Local<v8::Function> body;
	v8::Local<v8::Value> argument = invoker;
	// The text is compiled as the body of a function whose one parameter is invokeTyped, so the
	// file sees the invoker without it becoming a global. The body runs only if compiling
	// succeeded.
	if (!v8::ScriptCompiler::CompileFunction(context, &source, 1, &parameter).ToLocal(&body) ||
	    body->Call(context, context->Global(), 1, &argument).IsEmpty())
	{
		v8::String::Utf8Value error(isolate, tryCatch.Exception());
		runtime->Print(std::string("Could not run ") + kNativesFile + ": " + (*error ? *error : "") + "\n");
		return false;
	}
	return true;
}
}
