#include "CutTextArguments.h"

#include "ScriptContext.h"

#include <algorithm>
#include <vector>

namespace ky
{
namespace
{
// Nearly always empty: only texts that hold a zero byte are marked.
std::vector<const uint64_t*>& Marks()
{
	thread_local std::vector<const uint64_t*> marks;
	return marks;
}
}

void MarkCutTextArgument(const uint64_t* slot)
{
	Marks().push_back(slot);
}

void MarkIfCutText(const uint64_t* slot, std::string_view text)
{
	if (text.find('\0') != std::string_view::npos)
	{
		MarkCutTextArgument(slot);
	}
}

bool IsCutTextArgument(const uint64_t* slot)
{
	const auto& marks = Marks();
	return !marks.empty() && std::ranges::find(marks, slot) != marks.end();
}

void ForgetCutTextArguments(const uint64_t* slots)
{
	auto& marks = Marks();
	if (marks.empty())
	{
		return;
	}
	std::erase_if(marks, [slots](const uint64_t* slot) { return slot >= slots && slot < slots + kMaxNativeSlots; });
}
}
