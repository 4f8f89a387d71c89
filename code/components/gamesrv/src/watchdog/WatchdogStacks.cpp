#include "watchdog/WatchdogStacks.h"

#include "NameHash.h"
#include "UvLoopManager.h"

#include <array>
#include <deque>
#include <mutex>

namespace ky::watchdog
{
namespace
{
struct ActivityStack
{
	// Owned by the stack's loop thread, which alone pushes and pops; the
	// watchdog thread takes it to read a hung loop's stack.
	std::mutex mutex;
	std::deque<std::string> entries;
};

std::array<ActivityStack, kWatchedStackCount>& Stacks()
{
	static std::array<ActivityStack, kWatchedStackCount> stacks;
	return stacks;
}

constexpr std::array<uint32_t, kWatchedStackCount> kLoopHashes = {
	HashName("default", NameCase::FoldAscii),
	HashName("svMain", NameCase::FoldAscii),
	HashName("svNetwork", NameCase::FoldAscii),
	HashName("svSync", NameCase::FoldAscii),
};

// A thread's loop never changes once it runs one, so a found index is kept;
// threads of no watched loop look again each time.
std::optional<int> CurrentStackIndex()
{
	thread_local std::optional<int> cached;
	if (cached)
	{
		return cached;
	}
	auto holder = Instance<net::UvLoopManager>::Get()->GetCurrent();
	if (!holder.GetRef())
	{
		return std::nullopt;
	}
	cached = StackIndexOfLoop(holder->GetLoopName());
	return cached;
}
}

std::optional<int> StackIndexOfLoop(std::string_view loopName)
{
	uint32_t hash = HashName(loopName, NameCase::FoldAscii);
	for (int index = 0; index < kWatchedStackCount; ++index)
	{
		if (kLoopHashes[index] == hash)
		{
			return index;
		}
	}
	return std::nullopt;
}

void PushActivityOn(int index, std::string text)
{
	ActivityStack& stack = Stacks()[index];
	std::lock_guard lock(stack.mutex);
	stack.entries.push_front(std::move(text));
}

void PopActivityOn(int index)
{
	ActivityStack& stack = Stacks()[index];
	std::lock_guard lock(stack.mutex);
	if (!stack.entries.empty())
	{
		stack.entries.pop_front();
	}
}

void PushActivity(std::string text)
{
	if (auto index = CurrentStackIndex())
	{
		PushActivityOn(*index, std::move(text));
	}
}

void PopActivity()
{
	if (auto index = CurrentStackIndex())
	{
		PopActivityOn(*index);
	}
}

std::string StackText(int index)
{
	ActivityStack& stack = Stacks()[index];
	std::lock_guard lock(stack.mutex);
	std::string text;
	for (const std::string& entry : stack.entries)
	{
		text += entry + " <- ";
	}
	return text + "root";
}
}
