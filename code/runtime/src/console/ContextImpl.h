#pragma once

#include "CommandBuffer.h"

#include "console/CommandSource.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <atomic>
#include <cstdint>
#include <deque>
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
	// Steady-clock milliseconds; 0 when no wait is pending. Written by the
	// thread that runs the buffer, read by HasPendingWork on any thread.
	std::atomic<int64_t> waitDeadline{0};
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
	bool HasPendingWork();
	ConsoleCommandManager* GetCommandManager() override;
	ConsoleVariableManager* GetVariableManager() override;
	Context* GetParent() override;
	void AddFileToBuffer(const std::string& text, const std::string& fileName) override;

private:
	void ListCommands();
	void WarnOpenQuote(const std::string& command, bool fromFile);
	// Under m_bufferMutex: the file and line of each cut command, and the
	// pieces moved past the consumed bytes.
	std::vector<CommandSource> TakeSources(const std::vector<internal::CutCommand>& commands, size_t consumed);

	// Not owned: the parent outlives the child.
	Context* m_parent;

	// The modified flags and the writes of the wait deadline belong to the
	// one thread that runs this context's buffer and saving (for the server,
	// its main loop).
	uint32_t m_modifiedFlags = 0;

	std::unique_ptr<ConsoleManagers> m_managers;

	// Guards m_buffer only; released before the cut commands run, so they may
	// append to the buffer or run it again.
	std::mutex m_bufferMutex;
	std::string m_buffer;
	// Consecutive pieces of m_buffer from its start, each with the file it
	// was read from (empty for typed text) and the line of its first byte.
	struct BufferPiece
	{
		size_t length;
		std::string file;
		int line;
	};
	std::deque<BufferPiece> m_pieces;
	// ExecuteBuffer calls under way (a command may run the buffer again);
	// raised under m_bufferMutex together with the cut, so the cut commands
	// never look done before they ran.
	std::atomic<int> m_executing{0};
};
}
