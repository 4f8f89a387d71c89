/*
 * Walks from the manager's context up through its parents, keeping the closest declared name
 * within a length-based edit limit, and drops the suggestion once the name itself turns out to be
 * declared.
 */
#include "SettingSuggestion.h"

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "console/IgnoreCase.h"

namespace console::internal
{
namespace
{
// Two edits for a long name; a short one is too close to too much.
size_t MostEdits(std::string_view name)
{
	return name.size() >= 8 ? 2 : name.size() >= 4 ? 1 : 0;
}
}

std::optional<std::string> SuggestSetting(ConsoleVariableManager* manager, const std::string& name)
{
	std::optional<std::string> best;
	// One past the limit, because the comparison below is strict: a 12-letter name starts at 3, so
	// 2 edits still count.
	size_t bestDistance = MostEdits(name) + 1;
	bool declared = false;
	for (Context* level = manager->GetParentContext(); level && !declared; level = level->GetParent())
	{
		ConsoleVariableManager* variables = level->GetVariableManager();
		variables->ForAllVariables([&](const std::string& candidate, int, const ConsoleVariableManager::EntryPtr&) {
			if (declared || variables->IsMadeBySet(candidate))
			{
				return;
			}
			if (EqualsIgnoreCase(candidate, name))
			{
				declared = true;
				return;
			}
			size_t distance = NameDistance(candidate, name);
			if (distance < bestDistance)
			{
				bestDistance = distance;
				best = candidate;
			}
		});
	}
	return declared ? std::nullopt : best;
}
}
