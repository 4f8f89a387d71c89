#include "SettingSuggestion.h"

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "console/IgnoreCase.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace console::internal
{
namespace
{
// Two edits for a long name; a short one is too close to too much.
size_t MostEdits(std::string_view name)
{
	return name.size() >= 8 ? 2 : name.size() >= 4 ? 1 : 0;
}

char Folded(char ch)
{
	return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}
}

size_t NameDistance(std::string_view a, std::string_view b)
{
	// Three rows of the optimal-string-alignment table.
	std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
	for (size_t j = 0; j <= b.size(); ++j)
	{
		previous[j] = j;
	}
	for (size_t i = 1; i <= a.size(); ++i)
	{
		current[0] = i;
		for (size_t j = 1; j <= b.size(); ++j)
		{
			size_t cost = Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1;
			current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
			if (i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) && Folded(a[i - 2]) == Folded(b[j - 1]))
			{
				current[j] = std::min(current[j], before[j - 2] + 1);
			}
		}
		std::swap(before, previous);
		std::swap(previous, current);
	}
	return previous[b.size()];
}

std::optional<std::string> SuggestSetting(ConsoleVariableManager* manager, const std::string& name)
{
	std::optional<std::string> best;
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
