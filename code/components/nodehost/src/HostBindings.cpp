#include "HostBindings.h"

#include "NativeInvocation.h"
#include "NodeScriptRuntime.h"
#include "ValueConversion.h"

#include "ArgumentKinds.h"
#include "MemoryScriptBuffer.h"
#include "NativeHash.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace ky
{
namespace
{
constexpr uint64_t kTriggerEventInternal = HashNativeName("TRIGGER_EVENT_INTERNAL");
constexpr uint64_t kRegisterEventHandler = HashNativeName("REGISTER_RESOURCE_AS_EVENT_HANDLER");
constexpr uint64_t kTriggerClientEventInternal = HashNativeName("TRIGGER_CLIENT_EVENT_INTERNAL");
constexpr uint64_t kTriggerLatentClientEventInternal = HashNativeName("TRIGGER_LATENT_CLIENT_EVENT_INTERNAL");
constexpr uint64_t kRegisterNetEvent = HashNativeName("REGISTER_NET_EVENT");
constexpr uint64_t kDuplicateReference = HashNativeName("DUPLICATE_FUNCTION_REFERENCE");
constexpr uint64_t kDeleteReference = HashNativeName("DELETE_FUNCTION_REFERENCE");

NodeScriptRuntime* RuntimeOf(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	return static_cast<NodeScriptRuntime*>(info.Data().As<v8::External>()->Value());
}

std::string TextArgument(const v8::FunctionCallbackInfo<v8::Value>& info, int index)
{
	if (index >= info.Length())
	{
		return {};
	}
	v8::String::Utf8Value text(info.GetIsolate(), info[index]);
	return *text ? std::string(*text, text.length()) : std::string();
}

// The elements of an array argument, packed as an argument list.
bool PackArrayArgument(NodeScriptRuntime* runtime, const v8::FunctionCallbackInfo<v8::Value>& info, int index,
                       msgpack::sbuffer* out)
{
	v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
	std::vector<v8::Local<v8::Value>> values;
	if (index < info.Length() && info[index]->IsArray())
	{
		auto array = info[index].As<v8::Array>();
		for (uint32_t i = 0; i < array->Length(); ++i)
		{
			v8::Local<v8::Value> value;
			if (!array->Get(context, i).ToLocal(&value))
			{
				return false;
			}
			values.push_back(value);
		}
	}
	return PackArguments(context, values.data(), static_cast<int>(values.size()), runtime->Hooks(), out);
}

void Print(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	RuntimeOf(info)->Print(TextArgument(info, 0));
}

void TriggerEvent(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	NodeScriptRuntime* runtime = RuntimeOf(info);
	std::string name = TextArgument(info, 0);
	msgpack::sbuffer payload;
	if (!PackArrayArgument(runtime, info, 1, &payload))
	{
		return;
	}
	NativeCallContext call{};
	ArgumentRecord record;
	call.nativeIdentifier = kTriggerEventInternal;
	call.slots[0] = reinterpret_cast<uintptr_t>(name.c_str());
	record.MarkText(0, name.size());
	call.slots[1] = reinterpret_cast<uintptr_t>(payload.data());
	record.MarkText(1, payload.size());
	call.slots[2] = payload.size();
	record.Mark(2, ArgumentKind::Integer);
	call.numArguments = 3;
	if (InvokeNativeOrThrow(runtime, call, record))
	{
		info.GetReturnValue().Set(static_cast<int32_t>(call.slots[0]) != 0);
	}
}

// (name, target, arguments[, bytes a second]): with a rate, the event goes
// as a latent one, in paced fragments.
void TriggerClientEvent(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	NodeScriptRuntime* runtime = RuntimeOf(info);
	std::string name = TextArgument(info, 0);
	std::string target = TextArgument(info, 1);
	msgpack::sbuffer payload;
	if (!PackArrayArgument(runtime, info, 2, &payload))
	{
		return;
	}
	NativeCallContext call{};
	ArgumentRecord record;
	call.nativeIdentifier = kTriggerClientEventInternal;
	call.slots[0] = reinterpret_cast<uintptr_t>(name.c_str());
	record.MarkText(0, name.size());
	call.slots[1] = reinterpret_cast<uintptr_t>(target.c_str());
	record.MarkText(1, target.size());
	call.slots[2] = reinterpret_cast<uintptr_t>(payload.data());
	record.MarkText(2, payload.size());
	call.slots[3] = payload.size();
	record.Mark(3, ArgumentKind::Integer);
	call.numArguments = 4;
	if (info.Length() > 3 && info[3]->IsNumber())
	{
		call.nativeIdentifier = kTriggerLatentClientEventInternal;
		double rate = info[3].As<v8::Number>()->Value();
		// The native reads a 32-bit rate; 0 or less is its default.
		int32_t bytesPerSecond = std::isfinite(rate) ? static_cast<int32_t>(std::clamp(rate, 0.0, double(INT32_MAX))) : 0;
		call.slots[4] = static_cast<uint64_t>(bytesPerSecond);
		record.Mark(4, ArgumentKind::Integer);
		call.numArguments = 5;
	}
	InvokeNativeOrThrow(runtime, call, record);
}

// Natives whose one argument is a text.
template<uint64_t Hash>
bool CallWithText(NodeScriptRuntime* runtime, const std::string& text, NativeCallContext* call)
{
	*call = {};
	ArgumentRecord record;
	call->nativeIdentifier = Hash;
	call->slots[0] = reinterpret_cast<uintptr_t>(text.c_str());
	record.MarkText(0, text.size());
	call->numArguments = 1;
	return InvokeNativeOrThrow(runtime, *call, record);
}

void RegisterEvent(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	NativeCallContext call;
	CallWithText<kRegisterEventHandler>(RuntimeOf(info), TextArgument(info, 0), &call);
}

void RegisterNetEvent(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	NativeCallContext call;
	CallWithText<kRegisterNetEvent>(RuntimeOf(info), TextArgument(info, 0), &call);
}

void DuplicateReference(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	NativeCallContext call;
	std::string reference = TextArgument(info, 0);
	if (!CallWithText<kDuplicateReference>(RuntimeOf(info), reference, &call))
	{
		return;
	}
	// An unresolvable reference leaves the context as it was filled.
	auto* duplicate = reinterpret_cast<const char*>(static_cast<uintptr_t>(call.slots[0]));
	if (duplicate && duplicate != reference.c_str())
	{
		info.GetReturnValue().Set(
			v8::String::NewFromUtf8(info.GetIsolate(), duplicate).FromMaybe(v8::String::Empty(info.GetIsolate())));
	}
}

void DeleteReference(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	NativeCallContext call;
	CallWithText<kDeleteReference>(RuntimeOf(info), TextArgument(info, 0), &call);
}

void InvokeReference(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	NodeScriptRuntime* runtime = RuntimeOf(info);
	v8::Isolate* isolate = info.GetIsolate();
	v8::Local<v8::Context> context = isolate->GetCurrentContext();
	std::string reference = TextArgument(info, 0);
	msgpack::sbuffer arguments;
	if (!PackArrayArgument(runtime, info, 1, &arguments))
	{
		return;
	}
	OMPtr<IScriptBuffer> result;
	IScriptHost* host = runtime->GetScriptHost();
	if (KY_FAILED(host->InvokeFunctionReference(reference.data(), arguments.data(),
	                                            static_cast<uint32_t>(arguments.size()), result.GetAddressOf())))
	{
		char* errorText = nullptr;
		host->GetLastErrorText(&errorText);
		std::string message = std::string("Execution of function reference in script host failed: ") +
		                      (errorText && *errorText ? errorText : "Unknown");
		isolate->ThrowException(v8::Exception::Error(
			v8::String::NewFromUtf8(isolate, message.c_str()).FromMaybe(v8::String::Empty(isolate))));
		return;
	}
	if (!result)
	{
		return;
	}
	v8::Local<v8::Array> values;
	if (!UnpackArguments(context, result->GetBytes(), result->GetLength(), runtime->Hooks()).ToLocal(&values))
	{
		return;
	}
	// One result is the value itself, several an array of them.
	if (values->Length() == 1)
	{
		v8::Local<v8::Value> only;
		if (values->Get(context, 0).ToLocal(&only))
		{
			info.GetReturnValue().Set(only);
		}
	}
	else if (values->Length() > 1)
	{
		info.GetReturnValue().Set(values);
	}
}

// The canonical reference of a function of this runtime, held by the packing
// until the next tick as every packed reference is.
void ReferenceFor(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	v8::Isolate* isolate = info.GetIsolate();
	if (info.Length() < 1 || !info[0]->IsFunction())
	{
		isolate->ThrowException(v8::Exception::TypeError(
			v8::String::NewFromUtf8Literal(isolate, "a reference is made for a function")));
		return;
	}
	std::string reference = RuntimeOf(info)->Hooks().referenceFor(info[0].As<v8::Function>());
	if (!reference.empty())
	{
		info.GetReturnValue().Set(
			v8::String::NewFromUtf8(isolate, reference.c_str()).FromMaybe(v8::String::Empty(isolate)));
	}
}

void SetRoutines(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	NodeScriptRuntime* runtime = RuntimeOf(info);
	using Routine = NodeScriptRuntime::Routine;
	for (int i = 0; i < static_cast<int>(Routine::Count) && i < info.Length(); ++i)
	{
		if (info[i]->IsFunction())
		{
			runtime->SetRoutine(static_cast<Routine>(i), info[i].As<v8::Function>());
		}
	}
}

void Now(const v8::FunctionCallbackInfo<v8::Value>& info)
{
	using namespace std::chrono;
	double now = duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
	info.GetReturnValue().Set(now);
}

struct BindingRow
{
	const char* name;
	v8::FunctionCallback callback;
};

constexpr BindingRow kBindings[] = {
	{"print", &Print},
	{"invokeNative", &InvokeNativeBinding},
	{"triggerEvent", &TriggerEvent},
	{"registerEvent", &RegisterEvent},
	{"triggerClientEvent", &TriggerClientEvent},
	{"registerNetEvent", &RegisterNetEvent},
	{"invokeReference", &InvokeReference},
	{"duplicateReference", &DuplicateReference},
	{"deleteReference", &DeleteReference},
	{"referenceFor", &ReferenceFor},
	{"setRoutines", &SetRoutines},
	{"now", &Now},
};

bool SetText(v8::Local<v8::Context> context, v8::Local<v8::Object> object, const char* name, const std::string& value)
{
	v8::Isolate* isolate = context->GetIsolate();
	return object
	    ->Set(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked(),
	          v8::String::NewFromUtf8(isolate, value.c_str()).FromMaybe(v8::String::Empty(isolate)))
	    .FromMaybe(false);
}
}

v8::MaybeLocal<v8::Object> MakeHostObject(NodeScriptRuntime* runtime, v8::Local<v8::Context> context)
{
	v8::Isolate* isolate = context->GetIsolate();
	v8::Local<v8::Object> host = v8::Object::New(isolate);
	v8::Local<v8::External> data = v8::External::New(isolate, runtime);
	for (const BindingRow& row : kBindings)
	{
		v8::Local<v8::Function> function;
		if (!v8::Function::New(context, row.callback, data).ToLocal(&function) ||
		    !host->Set(context, v8::String::NewFromUtf8(isolate, row.name).ToLocalChecked(), function).FromMaybe(false))
		{
			return {};
		}
	}
	if (!SetText(context, host, "resourceName", runtime->GetResourceName()) ||
	    !SetText(context, host, "resourcePath", runtime->GetResourcePath()))
	{
		return {};
	}
	return host;
}
}
