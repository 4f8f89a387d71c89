#pragma once

// One resource's JavaScript. The script host makes one runtime per started
// resource with `.js` script files; Create gives it a Node.js environment of
// its own (its own isolate, context and event loop) and runs the boot script
// ostra:/scripting/node/main.js, which installs
// the script API and hands the runtime the routines it calls back (script
// loading, events, the tick). Destroy frees the environment; a stopped
// resource's timers and callbacks die with it.
//
// Threads: owned by the script thread (the server's main loop), which runs
// every call below, the environment's loop and its platform tasks. Each of
// those runs inside an EnvironmentEntry, whose scope notifier makes the
// runtime current on the script runtime handler (holding its recursive lock)
// and enters the isolate and the context; the runtime has no lock of its own.

#include "FunctionReferences.h"
#include "ScriptInterfaces.h"
#include "ValueConversion.h"

#include <node.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ky
{
class NodeScriptRuntime
	: public OMClass<NodeScriptRuntime, IScriptRuntime, IScriptFileHandlingRuntime, IScriptTickRuntime,
	                 IScriptEventRuntime, IScriptRefRuntime>
{
public:
	NodeScriptRuntime();
	~NodeScriptRuntime() override;

	// IScriptRuntime
	result_t Create(IScriptHost* scriptHost) override;
	result_t Destroy() override;
	void* GetParentObject() override { return m_parentObject; }
	void SetParentObject(void* parentObject) override { m_parentObject = parentObject; }
	int32_t GetInstanceId() override { return m_instanceId; }

	// IScriptFileHandlingRuntime
	int32_t HandlesFile(char* scriptFile, IScriptHostWithResourceData* metadata) override;
	result_t LoadFile(char* scriptFile) override;

	// IScriptTickRuntime
	result_t Tick() override;

	// IScriptEventRuntime
	result_t TriggerEvent(char* eventName, char* argsSerialized, uint32_t serializedSize, char* sourceId) override;

	// IScriptRefRuntime
	result_t CallRef(int32_t refIdx, char* argsSerialized, uint32_t argsSize, IScriptBuffer** retval) override;
	result_t DuplicateRef(int32_t refIdx, int32_t* newRefIdx) override;
	result_t RemoveRef(int32_t refIdx) override;

	IScriptHost* GetScriptHost() const { return m_scriptHost; }
	const std::string& GetResourceName() const { return m_resourceName; }
	const std::string& GetResourcePath() const { return m_resourcePath; }
	FunctionReferences& References() { return m_references; }
	// How this runtime's values cross in msgpack: its functions become
	// references of its own, received references become callable values.
	const ConversionHooks& Hooks() const { return m_hooks; }

	v8::Isolate* GetIsolate() const { return m_setup->isolate(); }
	v8::Local<v8::Context> GetContext() const { return m_setup->context(); }

	// The routines the boot script hands over (HostBindings.cpp).
	enum class Routine
	{
		LoadScript,
		Event,
		Tick,
		MakeReference,
		Count,
	};
	void SetRoutine(Routine routine, v8::Local<v8::Function> function);

	// Entries of this runtime nest; a Destroy that comes while one is open
	// frees the environment when the outermost one ends.
	void EnterScope() { ++m_entryDepth; }
	void LeaveScope();

	// Calls a routine as Node calls its callbacks (process.nextTick and
	// microtasks run when the outermost call ends); empty when the routine
	// is missing or threw (the error is printed on the resource's channel).
	v8::MaybeLocal<v8::Value> CallRoutine(Routine routine, int argc, v8::Local<v8::Value>* argv);
	v8::MaybeLocal<v8::Value> CallFunction(v8::Local<v8::Function> function, int argc, v8::Local<v8::Value>* argv);

	// Prints on the resource's channel, script:<resource>.
	void Print(std::string_view text) const;

private:
	result_t StartEnvironment();
	void FreeEnvironment();
	void ReportException(v8::Local<v8::Value> exception) const;

	std::unique_ptr<node::CommonEnvironmentSetup> m_setup;
	v8::Global<v8::Function> m_routines[static_cast<int>(Routine::Count)];
	FunctionReferences m_references;
	ConversionHooks m_hooks;

	// The host keeps itself alive as long as the runtime; no reference.
	IScriptHost* m_scriptHost = nullptr;
	void* m_parentObject = nullptr;
	int32_t m_instanceId;
	std::string m_resourceName;
	std::string m_resourcePath;
	int m_entryDepth = 0;
	bool m_freePending = false;
};
}
