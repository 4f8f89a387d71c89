#include "SettingsReference.h"

#include "console/IgnoreCase.h"

#include <map>
#include <string_view>
#include <vector>

// The bytes of docs/settings.md, ended by a NUL (settings_reference.S).
extern "C" const char kez_settings_reference[];

namespace console
{
namespace
{
using Meanings = std::map<std::string, std::string, IgnoreCaseLess>;

constexpr std::string_view kUndescribed = "(to be described)";

// The cells of one table row, split at the bars that are not escaped.
std::vector<std::string> Cells(std::string_view row)
{
	std::vector<std::string> cells;
	std::string cell;
	for (size_t i = 1; i < row.size(); ++i)
	{
		if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|')
		{
			cell += '|';
			++i;
		}
		else if (row[i] == '|')
		{
			cells.push_back(cell);
			cell.clear();
		}
		else
		{
			cell += row[i];
		}
	}
	return cells;
}

std::string Plain(std::string_view text)
{
	size_t first = text.find_first_not_of(' ');
	size_t last = text.find_last_not_of(' ');
	std::string plain;
	if (first == std::string_view::npos)
	{
		return plain;
	}
	for (char ch : text.substr(first, last - first + 1))
	{
		if (ch != '`')
		{
			plain += ch;
		}
	}
	return plain;
}

// The meaning is a table's last column. A bar written into it without its
// backslash splits it into more cells than the table's header has, so the
// cells from that column on are joined again rather than the last one taken.
std::string MeaningOf(const std::vector<std::string>& cells, size_t columns)
{
	std::string meaning;
	for (size_t i = columns - 1; i < cells.size(); ++i)
	{
		meaning += (i == columns - 1 ? "" : "|") + cells[i];
	}
	return meaning;
}

Meanings Read(std::string_view reference)
{
	Meanings meanings;
	size_t columns = 0;
	while (!reference.empty())
	{
		size_t end = reference.find('\n');
		std::string_view line = reference.substr(0, end);
		reference.remove_prefix(end == std::string_view::npos ? reference.size() : end + 1);
		if (line.starts_with("| `"))
		{
			std::vector<std::string> cells = Cells(line);
			if (columns >= 2 && cells.size() >= columns)
			{
				meanings[Plain(cells.front())] = Plain(MeaningOf(cells, columns));
			}
		}
		else if (line.starts_with("|") && !line.starts_with("|-"))
		{
			// A table's header row.
			columns = Cells(line).size();
		}
	}
	return meanings;
}

std::optional<std::string> Find(const Meanings& meanings, const std::string& name)
{
	auto found = meanings.find(name);
	if (found == meanings.end() || found->second.empty() || found->second == kUndescribed)
	{
		return std::nullopt;
	}
	return found->second;
}
}

std::optional<std::string> ReferenceMeaning(const std::string& name)
{
	static const Meanings meanings = Read(kez_settings_reference);
	return Find(meanings, name);
}

std::optional<std::string> MeaningIn(const std::string& reference, const std::string& name)
{
	return Find(Read(reference), name);
}
}
