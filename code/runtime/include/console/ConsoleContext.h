#pragma once

// A console context: the unit in which commands run. It owns a command
// manager, a variable manager and a buffer of command text waiting to run.
// Text is cut into single commands at ';' outside double quotes and at every
// line break, keeping JSON objects and arrays whole; `wait` defers the rest
// of the buffer to a later ExecuteBuffer call.
//
// The process-wide default context is published in the instance registry as
// "console::Context", with its managers as "ConsoleCommandManager" and
// "ConsoleVariableManager".

#include "KyExport.h"
#include "Registry.h"
#include "console/ProgramArguments.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ConsoleCommandManager;
class ConsoleVariableManager;

// The file writer through which saved settings are written. Open returns -1
// on failure.
class ConsoleWriter
{
public:
	virtual ~ConsoleWriter() = default;
	virtual int64_t Open(const std::string& path) = 0;
	virtual void Write(int64_t handle, const void* data, size_t length) = 0;
	virtual void Close(int64_t handle) = 0;
};

namespace console
{
using LineWriter = std::function<void(const std::string& line)>;

class KY_EXPORT Context : public fwRefCountable
{
public:
	// Runs one command line now, with an empty execution-context string.
	virtual void ExecuteSingleCommand(const std::string& line) = 0;

	// Runs an already split command now: the first element names it.
	virtual void ExecuteSingleCommandDirect(const ProgramArguments& arguments) = 0;

	// Appends text as it is; callers end each command with a line break.
	virtual void AddToBuffer(const std::string& text) = 0;

	// Cuts commands off the front of the buffer and runs them on the calling
	// thread, stopping after a `wait`.
	virtual void ExecuteBuffer() = 0;

	// Writes the saved settings under the generated-by header through the
	// installed ConsoleWriter (nothing when none is installed).
	virtual void SaveConfiguration(const std::string& path) = 0;

	// Saves the first time it is called in the process, later only after a
	// saved setting changed.
	virtual void SaveConfigurationIfNeeded(const std::string& path) = 0;

	virtual void SetVariableModifiedFlags(uint32_t flags) = 0;

	virtual bool HasPendingOutput() = 0;

	virtual ConsoleCommandManager* GetCommandManager() = 0;
	virtual ConsoleVariableManager* GetVariableManager() = 0;

	// Null for the default context.
	virtual Context* GetParent() = 0;

	// Appends the text of a configuration file: its commands run with the
	// file's name and their line as the thread's command source
	// (console/CommandSource.h), which the warnings about them name. A key
	// or certificate (a "-----BEGIN " line) is refused whole, with an error:
	// none of its lines is a command, and each would be reported back.
	virtual void AddFileToBuffer(const std::string& text, const std::string& fileName) = 0;

	// Handlers add their own saved lines; false stops the chain.
	fwEvent<const LineWriter&> OnSaveConfiguration;
};

KY_EXPORT void CreateContext(Context* parent, fwRefContainer<Context>* out);

// The commands of the text, cut as a context's buffer cuts them, every one:
// a `wait` among them defers nothing here.
KY_EXPORT std::vector<std::string> SplitCommands(std::string_view text);

// Created on the first call, exactly once; lives until the process exits.
KY_EXPORT Context* GetDefaultContext();

// Installs the settings file writer (null removes it). Not owned.
KY_EXPORT void SetConsoleWriter(::ConsoleWriter* writer);
}

DECLARE_INSTANCE_TYPE(console::Context);
