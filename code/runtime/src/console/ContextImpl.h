#pragma once

#include "console/ConsoleCommand.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace console
{
// What a context owns. Released in the order wait, cmdlist, variables,
// commands, so that every variable's commands leave a live command table.
struct ConsoleManagers
{
	~ConsoleManagers();

	std::unique_ptr<ConsoleCommandManager> commandManager;
	std::unique_ptr<ConsoleVariableManager> variableManager;
	std::shared_ptr<ConsoleCommand> cmdlistCommand;
	// Steady-clock milliseconds; 0 when no wait is pending.
	int64_t waitDeadline = 0;
	std::shared_ptr<ConsoleCommand> waitCommand;
};

class ContextImpl final : public Context
{
public:
	explicit ContextImpl(Context* parent);
	~ContextImpl() override;

	void ExecuteSingleCommand(const std::string& line) override;
	void ExecuteSingleCommandDirect(const ProgramArguments& arguments) override;
	void AddToBuffer(const std::string& text) override;
	void ExecuteBuffer() override;
	void SaveConfiguration(const std::string& path) override;
	void SaveConfigurationIfNeeded(const std::string& path) override;
	void SetVariableModifiedFlags(uint32_t flags) override;
	bool HasPendingOutput() override;
	ConsoleCommandManager* GetCommandManager() override;
	ConsoleVariableManager* GetVariableManager() override;
	Context* GetParent() override;

private:
	void ListCommands();

	// Not owned: the parent outlives the child.
	Context* m_parent;

	// The wait deadline and the modified flags belong to the one thread that
	// runs this context's buffer and saving (for the server, its main loop).
	uint32_t m_modifiedFlags = 0;

	std::unique_ptr<ConsoleManagers> m_managers;

	// Guards m_buffer only; released before the cut commands run, so they may
	// append to the buffer or run it again.
	std::mutex m_bufferMutex;
	std::string m_buffer;
};
}
