// The runtime object: the environment's life (Create, Destroy) and the
// host's calls into it, each inside an entry of the environment.

#include "NodeScriptRuntime.h"

#include "EnvironmentEntry.h"
#include "HostBindings.h"
#include "NodeProcess.h"
#include "ScriptStream.h"
#include "TypedNativeInvocation.h"

#include "MemoryScriptBuffer.h"
#include "Resource.h"

#include "console/Console.h"

#include <uv.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ky
{
namespace
{
// Distinct from the ids of the Lua runtimes, which count from 1: a resource
// may have both kinds, and the host keys its runtimes by id.
std::atomic<int32_t> g_nextInstanceId{0x4e000001};

constexpr result_t kFailed = static_cast<result_t>(0x80004005u);
constexpr const char* kBootScript = "ostra:/scripting/node/main.js";
// process.execArgv of every resource environment: a child it forks runs the
// server's executable, which then starts as Node.js.
constexpr const char* kAltModeOption = "--start-node";

// The text is filled even when the read fails, so callers must check the result before using it.
result_t ReadText(kyIStream* stream, std::string* text)
{
	std::vector<char> bytes;
	result_t result = ReadStream(stream, &bytes);
	text->assign(bytes.begin(), bytes.end());
	return result;
}

v8::Local<v8::String> Text(v8::Isolate* isolate, std::string_view text)
{
	return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()))
	    .FromMaybe(v8::String::Empty(isolate));
}
}

// Both hooks capture this, so the object must stay at its address while they are in use. They
// carry functions across msgpack: referenceFor turns a function into a reference text when
// packing, and valueForReference turns such a text back into a value when unpacking.
NodeScriptRuntime::NodeScriptRuntime() : m_instanceId(g_nextInstanceId.fetch_add(1))
{
	m_hooks.referenceFor = [this](v8::Local<v8::Function> function) -> std::string {
		int32_t index = m_references.Add(GetIsolate(), function);
		char* text = nullptr;
		// The host builds the reference text from the index and this runtime's instance id, which
		// is how a later CallRef finds its way back to the function.
		if (!m_scriptHost || KY_FAILED(m_scriptHost->CanonicalizeRef(index, m_instanceId, &text)) || !text)
		{
			GetIsolate()->ThrowException(
				v8::Exception::Error(v8::String::NewFromUtf8Literal(GetIsolate(), "No reference for a function")));
			// The empty text is no signal by itself; the pending exception carries the failure.
			return {};
		}
		std::string reference(text);
		// The text from CanonicalizeRef belongs to the caller and is released with free once
		// copied.
		std::free(text);
		return reference;
	};
	m_hooks.valueForReference = [this](const std::string& reference) -> v8::MaybeLocal<v8::Value> {
		auto& routine = m_routines[static_cast<int>(Routine::MakeReference)];
		v8::Isolate* isolate = GetIsolate();
		// Until the boot script has set its routines, a reference decodes to null.
		if (routine.IsEmpty())
		{
			return v8::Null(isolate);
		}
		v8::Local<v8::Value> argument = Text(isolate, reference);
		// Called directly, not through CallFunction, so an exception reaches whoever is unpacking
		// instead of being printed here.
		return routine.Get(isolate)->Call(GetContext(), v8::Undefined(isolate), 1, &argument);
	};
}

NodeScriptRuntime::~NodeScriptRuntime()
{
	FreeEnvironment();
}

// The host, name and path are stored before StartEnvironment, which uses them to open the boot
// script, print errors and build the host object. A missing name doesn't stop the start.
result_t NodeScriptRuntime::Create(IScriptHost* scriptHost)
{
	m_scriptHost = scriptHost;
	OMPtr<IScriptHost> host(scriptHost);
	OMPtr<IScriptHostWithResourceData> resourceData;
	char* name = nullptr;
	if (KY_SUCCEEDED(host.As(&resourceData)) && KY_SUCCEEDED(resourceData->GetResourceName(&name)) && name)
	{
		m_resourceName = name;
	}
	if (auto* resource = static_cast<Resource*>(m_parentObject))
	{
		m_resourcePath = resource->GetPath();
	}
	return StartEnvironment();
}

// A failure after m_setup is filled leaves the environment in place; Destroy or the destructor
// frees it.
result_t NodeScriptRuntime::StartEnvironment()
{
	node::MultiIsolatePlatform* platform = EnsureNodeProcess(static_cast<Resource*>(m_parentObject));
	if (!platform)
	{
		Print("Node.js could not be started\n");
		return kFailed;
	}

	OMPtr<kyIStream> stream;
	std::string boot;
	std::string bootPath = kBootScript;
	if (KY_FAILED(m_scriptHost->OpenSystemFile(bootPath.data(), stream.GetAddressOf())) ||
	    KY_FAILED(ReadText(stream.GetRef(), &boot)))
	{
		Print(std::string("Could not read ") + kBootScript + "\n");
		return kFailed;
	}

	std::vector<std::string> errors;
	char executable[1024];
	size_t length = sizeof(executable);
	std::string program = uv_exepath(executable, &length) == 0 ? std::string(executable, length) : "QuovanServer";
	m_setup = node::CommonEnvironmentSetup::Create(
		platform, &errors, std::vector<std::string>{program}, std::vector<std::string>{kAltModeOption},
		static_cast<node::EnvironmentFlags::Flags>(node::EnvironmentFlags::kNoCreateInspector));
	if (!m_setup)
	{
		Print("Node.js environment not created: " + (errors.empty() ? std::string() : errors.front()) + "\n");
		return kFailed;
	}
	node::Environment* environment = m_setup->env();
	RegisterEnvironment(environment, this);
	// process.exit in a resource ends that resource's JavaScript, not the
	// server.
	node::SetProcessExitHandler(environment, [this](node::Environment* exiting, int code) {
		Print("process.exit(" + std::to_string(code) + ") called: the resource's JavaScript stops\n");
		// This stops only the running JavaScript. The environment stays allocated until Destroy or
		// the destructor, because its code is still on the stack here.
		node::Stop(exiting);
	});

	EnvironmentEntry entry(environment);
	v8::Isolate* isolate = GetIsolate();
	v8::Local<v8::Context> context = GetContext();
	v8::Local<v8::Object> hostObject;
	// The object must be on the global before LoadEnvironment, since the boot script picks it up
	// from there.
	if (!MakeHostObject(this, context).ToLocal(&hostObject) ||
	    !context->Global()->Set(context, Text(isolate, kHostGlobal), hostObject).FromMaybe(false))
	{
		return kFailed;
	}
	v8::TryCatch tryCatch(isolate);
	if (node::LoadEnvironment(environment, boot.c_str()).IsEmpty())
	{
		// Loading can also fail with nothing caught, in which case there is no exception to print.
		if (tryCatch.HasCaught())
		{
			ReportException(tryCatch.Exception());
		}
		return kFailed;
	}
	// After the boot script, so that its own definitions of a name win.
	if (!InstallTypedNatives(this))
	{
		return kFailed;
	}
	return KY_S_OK;
}

result_t NodeScriptRuntime::Destroy()
{
	// Destroyed from inside its own scripts (a script that stops its own
	// resource): the environment still runs below this call, so it is freed
	// when the outermost entry ends.
	if (m_entryDepth > 0)
	{
		m_freePending = true;
		return KY_S_OK;
	}
	FreeEnvironment();
	return KY_S_OK;
}

// Runs as an entry ends. If an event handler stops its own resource at depth 1, Destroy only sets
// the flag, and the drop to 0 here frees the environment; at depth 2 the inner exit leaves 1 and
// nothing happens yet. The flag is cleared first so that an entry ending during the teardown
// doesn't start another.
void NodeScriptRuntime::LeaveScope()
{
	if (--m_entryDepth == 0 && m_freePending)
	{
		m_freePending = false;
		FreeEnvironment();
	}
}

// Does nothing when the environment is already gone, so the destructor may follow Destroy. The
// order matters: handles are dropped while the isolate lives, then the environment is
// unregistered, then it is destroyed.
void NodeScriptRuntime::FreeEnvironment()
{
	if (!m_setup)
	{
		return;
	}
	// Natives that run while the environment goes down see this runtime.
	RuntimePush push(this);
	{
		// The block ends before m_setup.reset(), because an isolate must not be entered when it is
		// disposed of.
		v8::Locker locker(GetIsolate());
		v8::Isolate::Scope isolateScope(GetIsolate());
		for (auto& routine : m_routines)
		{
			routine.Reset();
		}
		m_references.Clear();
	}
	UnregisterEnvironment(m_setup->env());
	m_setup.reset();
}

int32_t NodeScriptRuntime::HandlesFile(char* scriptFile, IScriptHostWithResourceData* metadata)
{
	size_t length = scriptFile ? std::strlen(scriptFile) : 0;
	// The match is case-sensitive and needs a name before the extension: "a.js" is taken, "a.JS"
	// and a bare ".js" are not.
	return length > 3 && std::strcmp(scriptFile + length - 3, ".js") == 0 ? 1 : 0;
}

result_t NodeScriptRuntime::LoadFile(char* scriptFile)
{
	if (!m_setup || !scriptFile)
	{
		return kFailed;
	}
	OMPtr<kyIStream> stream;
	std::string source;
	if (KY_FAILED(m_scriptHost->OpenHostFile(scriptFile, stream.GetAddressOf())) ||
	    KY_FAILED(ReadText(stream.GetRef(), &source)))
	{
		return kFailed;
	}
	EnvironmentEntry entry(m_setup->env());
	v8::Isolate* isolate = GetIsolate();
	v8::Local<v8::Value> arguments[] = {Text(isolate, scriptFile), Text(isolate, source)};
	v8::Local<v8::Value> loaded;
	// The routine must return exactly true; any other value, even a truthy one, counts as a failed
	// load. An exception has already been printed by CallFunction.
	if (!CallRoutine(Routine::LoadScript, 2, arguments).ToLocal(&loaded) || !loaded->IsTrue())
	{
		return kFailed;
	}
	return KY_S_OK;
}

// Advances the resource by one step: ready timers and I/O first, then the platform's queued tasks,
// then references, and last the script's own tick routine. Errors in that routine are printed and
// do not change the result.
result_t NodeScriptRuntime::Tick()
{
	if (!m_setup)
	{
		return KY_S_OK;
	}
	EnvironmentEntry entry(m_setup->env());
	// NOWAIT handles what is ready and returns; a blocking run would hold up the script thread.
	uv_run(m_setup->event_loop(), UV_RUN_NOWAIT);
	// Node.js was started before m_setup could exist, so the null resource is never looked at.
	EnsureNodeProcess(nullptr)->DrainTasks(GetIsolate());
	m_references.ReleasePacked();
	CallRoutine(Routine::Tick, 0, nullptr);
	return KY_S_OK;
}

result_t NodeScriptRuntime::TriggerEvent(char* eventName, char* argsSerialized, uint32_t serializedSize,
                                         char* sourceId)
{
	if (!m_setup)
	{
		return KY_S_OK;
	}
	EnvironmentEntry entry(m_setup->env());
	v8::Isolate* isolate = GetIsolate();
	v8::TryCatch tryCatch(isolate);
	v8::Local<v8::Array> arguments;
	// A null payload counts as empty, whatever size came with it. One that can't be decoded is
	// printed and the event dropped, still with a success code.
	if (!UnpackArguments(GetContext(), argsSerialized, argsSerialized ? serializedSize : 0, m_hooks)
	         .ToLocal(&arguments))
	{
		ReportException(tryCatch.Exception());
		return KY_S_OK;
	}
	v8::Local<v8::Value> routineArguments[] = {Text(isolate, eventName ? eventName : ""), arguments,
	                                           Text(isolate, sourceId ? sourceId : "")};
	CallRoutine(Routine::Event, 3, routineArguments);
	return KY_S_OK;
}

// Calls a function held in m_references. An unknown index or a missing environment gives
// KY_E_INVALIDARG; an error in decoding, in the function or in packing is printed and gives
// KY_S_OK with *retval left null, so callers must test the buffer as well.
result_t NodeScriptRuntime::CallRef(int32_t refIdx, char* argsSerialized, uint32_t argsSize, IScriptBuffer** retval)
{
	if (retval)
	{
		*retval = nullptr;
	}
	if (!m_setup)
	{
		return KY_E_INVALIDARG;
	}
	EnvironmentEntry entry(m_setup->env());
	v8::Isolate* isolate = GetIsolate();
	v8::Local<v8::Context> context = GetContext();
	v8::Local<v8::Function> function = m_references.Get(isolate, refIdx);
	if (function.IsEmpty())
	{
		return KY_E_INVALIDARG;
	}
	v8::TryCatch tryCatch(isolate);
	v8::Local<v8::Array> arguments;
	if (!UnpackArguments(context, argsSerialized, argsSerialized ? argsSize : 0, m_hooks).ToLocal(&arguments))
	{
		ReportException(tryCatch.Exception());
		return KY_S_OK;
	}
	// The unpacked list is spread over the parameters: [1, "a"] calls the function as f(1, "a").
	std::vector<v8::Local<v8::Value>> values(arguments->Length());
	for (uint32_t i = 0; i < values.size(); ++i)
	{
		values[i] = arguments->Get(context, i).FromMaybe(v8::Local<v8::Value>(v8::Null(isolate)));
	}
	v8::Local<v8::Value> result;
	// CallFunction has its own TryCatch and has printed the error, so reporting it again here
	// would find nothing.
	if (!CallFunction(function, static_cast<int>(values.size()), values.data()).ToLocal(&result))
	{
		return KY_S_OK;
	}
	msgpack::sbuffer packed;
	// The single result is packed as a list of one, so a returned 5 travels as [5].
	if (!PackArguments(context, &result, 1, m_hooks, &packed))
	{
		ReportException(tryCatch.Exception());
		return KY_S_OK;
	}
	if (retval)
	{
		*retval = MakeMemoryScriptBuffer(packed.data(), static_cast<uint32_t>(packed.size())).Detach();
	}
	return KY_S_OK;
}

// A duplicate shares the original's index instead of getting a new one. An unknown index shows
// only as -1 in newRefIdx, since the result code is success either way.
result_t NodeScriptRuntime::DuplicateRef(int32_t refIdx, int32_t* newRefIdx)
{
	*newRefIdx = m_references.Duplicate(refIdx) ? refIdx : -1;
	return KY_S_OK;
}

result_t NodeScriptRuntime::RemoveRef(int32_t refIdx)
{
	// FreeEnvironment has already cleared the references by then, so a late removal counts as
	// done.
	if (!m_setup)
	{
		return KY_S_OK;
	}
	// Removing runs no script, so the lock and isolate scope are enough without a full entry.
	v8::Locker locker(GetIsolate());
	v8::Isolate::Scope isolateScope(GetIsolate());
	return m_references.Remove(refIdx) ? KY_S_OK : KY_E_INVALIDARG;
}

void NodeScriptRuntime::SetRoutine(Routine routine, v8::Local<v8::Function> function)
{
	m_routines[static_cast<int>(routine)].Reset(GetIsolate(), function);
}

// A routine not yet set gives an empty result with nothing printed: Tick then passes quietly,
// while LoadFile reports failure.
v8::MaybeLocal<v8::Value> NodeScriptRuntime::CallRoutine(Routine routine, int argc, v8::Local<v8::Value>* argv)
{
	auto& function = m_routines[static_cast<int>(routine)];
	if (function.IsEmpty())
	{
		return {};
	}
	return CallFunction(function.Get(GetIsolate()), argc, argv);
}

v8::MaybeLocal<v8::Value> NodeScriptRuntime::CallFunction(v8::Local<v8::Function> function, int argc,
                                                         v8::Local<v8::Value>* argv)
{
	v8::Isolate* isolate = GetIsolate();
	v8::Local<v8::Context> context = GetContext();
	v8::TryCatch tryCatch(isolate);
	// MakeCallback, unlike a plain Call, also runs the process.nextTick and promise queues when
	// the outermost callback scope closes. The zero async ids mean that no async resource is
	// attached.
	v8::MaybeLocal<v8::Value> result =
		node::MakeCallback(isolate, context->Global(), function, argc, argv, node::async_context{0, 0});
	// Called from outside any callback scope, Node hands back undefined for
	// a function that threw: only the catch tells the failure.
	if (tryCatch.HasCaught())
	{
		// After a termination, such as process.exit through node::Stop, there is no script error
		// to show, and reading its stack would need JavaScript that may no longer run.
		if (!tryCatch.HasTerminated())
		{
			ReportException(tryCatch.Exception());
		}
		return {};
	}
	return result;
}

void NodeScriptRuntime::ReportException(v8::Local<v8::Value> exception) const
{
	if (exception.IsEmpty())
	{
		return;
	}
	v8::Isolate* isolate = GetIsolate();
	v8::Local<v8::Context> context = GetContext();
	v8::Local<v8::Value> stack;
	// An Error's stack text holds both message and trace, so it is preferred; a thrown plain value
	// such as "x" is printed as it is.
	if (exception->IsObject() &&
	    exception.As<v8::Object>()->Get(context, v8::String::NewFromUtf8Literal(isolate, "stack")).ToLocal(&stack) &&
	    stack->IsString())
	{
		exception = stack;
	}
	v8::String::Utf8Value text(isolate, exception);
	Print(std::string("SCRIPT ERROR: ") + (*text ? *text : "") + "\n");
}

void NodeScriptRuntime::Print(std::string_view text) const
{
	// The text goes through "%s" so that percent signs in a script's output aren't read as format
	// codes.
	console::Printf("script:" + m_resourceName, "%s", text);
	if (m_scriptHost)
	{
		// ScriptTrace takes a writable, zero-terminated char*, which a string_view doesn't
		// promise, hence the copy.
		std::string traced(text);
		m_scriptHost->ScriptTrace(traced.data());
	}
}
}
