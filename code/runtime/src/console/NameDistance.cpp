#include "NameDistance.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace console::internal
{
namespace
{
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
}
