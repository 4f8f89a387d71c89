#pragma once

// Path lookup shared by both packfile formats. Entry 0 is the root; a
// directory's children are consecutive entries sorted by name bytes. A
// component is found by binary search, and when that misses (a name in
// another case, or children not sorted) by a scan without regard to ASCII
// case. The tables were validated when the archive was opened: every child
// range lies inside the entry table and every name is NUL-terminated.
//
// TTree offers: bool IsDirectory(uint32_t), uint32_t FirstChild(uint32_t),
// uint32_t ChildCount(uint32_t), const char* Name(uint32_t). An entry type
// offers IsDirectory(), FirstChild(), ChildCount() and NameOffset().

#include "VFSDevice.h"

#include <fmt/printf.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <strings.h>

namespace vfs
{
// The mount prefix as packfile devices keep it: without trailing slashes.
inline std::string TrimTrailingSlashes(const std::string& prefix)
{
	size_t end = prefix.find_last_not_of('/');
	return end == std::string::npos ? std::string() : prefix.substr(0, end + 1);
}

template<typename TTree>
std::optional<uint32_t> FindChild(const TTree& tree, uint32_t directory, std::string_view component)
{
	uint32_t first = tree.FirstChild(directory);
	uint32_t count = tree.ChildCount(directory);

	auto compare = [&](uint32_t entry) {
		const char* name = tree.Name(entry);
		size_t length = std::strlen(name);
		int result = std::memcmp(name, component.data(), std::min(length, component.size()));
		if (result != 0)
		{
			return result;
		}
		return length < component.size() ? -1 : length > component.size() ? 1 : 0;
	};

	uint32_t low = 0;
	uint32_t high = count;
	while (low < high)
	{
		uint32_t middle = low + (high - low) / 2;
		int order = compare(first + middle);
		if (order == 0)
		{
			return first + middle;
		}
		if (order < 0)
		{
			low = middle + 1;
		}
		else
		{
			high = middle;
		}
	}

	for (uint32_t i = 0; i < count; ++i)
	{
		const char* name = tree.Name(first + i);
		if (std::strlen(name) == component.size() && strncasecmp(name, component.data(), component.size()) == 0)
		{
			return first + i;
		}
	}
	return std::nullopt;
}

// The entry a full path names. The prefix's bytes are skipped, not compared:
// the manager routes only paths that begin with it. A path shorter than the
// prefix names nothing.
template<typename TTree>
std::optional<uint32_t> FindPackfileEntry(const TTree& tree, const std::string& prefix, const std::string& path)
{
	if (path.size() <= prefix.size())
	{
		return std::nullopt;
	}
	std::string_view rest = std::string_view(path).substr(prefix.size() + 1);
	size_t position = rest.find_first_not_of('/');
	if (position == std::string_view::npos)
	{
		position = rest.size();
	}

	uint32_t current = 0;
	while (tree.IsDirectory(current))
	{
		size_t slash = rest.find('/', position);
		size_t end = slash == std::string_view::npos ? rest.size() : slash;
		if (end == position)
		{
			return current;
		}
		std::optional<uint32_t> child = FindChild(tree, current, rest.substr(position, end - position));
		if (!child)
		{
			return std::nullopt;
		}
		current = *child;
		if (slash == std::string_view::npos)
		{
			return current;
		}
		position = rest.find_first_not_of('/', slash);
		if (position == std::string_view::npos)
		{
			position = rest.size();
		}
	}
	return current;
}

// The entry a full path names in a table; nullptr before an archive is open.
template<typename TTree, typename TEntry>
const TEntry* FindTreeEntry(const TTree& tree, const std::vector<TEntry>& entries, const std::string& prefix,
                            const std::string& path)
{
	if (entries.empty())
	{
		return nullptr;
	}
	std::optional<uint32_t> index = FindPackfileEntry(tree, prefix, path);
	return index ? &entries[*index] : nullptr;
}

// What every table must hold before a path is looked up in it: a directory
// at the root, each name NUL-terminated inside the name table, each
// directory's children inside the entry table and, when the archive's length
// is known, each file's data (ending where dataEnd says) inside the archive.
// On failure the reason names the first bad entry.
template<typename TEntry, typename TDataEnd>
bool ValidatePackfileTable(const std::vector<TEntry>& entries, const std::vector<char>& names, uint64_t archiveLength,
                           TDataEnd dataEnd, std::string* reason)
{
	if (!entries[0].IsDirectory())
	{
		*reason = "the root is not a directory";
		return false;
	}
	for (size_t i = 0; i < entries.size(); ++i)
	{
		const TEntry& entry = entries[i];
		if (entry.NameOffset() >= names.size() ||
		    !std::memchr(names.data() + entry.NameOffset(), '\0', names.size() - entry.NameOffset()))
		{
			*reason = fmt::sprintf("entry %d has its name outside the name table", i);
			return false;
		}
		if (entry.IsDirectory())
		{
			if (static_cast<uint64_t>(entry.FirstChild()) + entry.ChildCount() > entries.size())
			{
				*reason = fmt::sprintf("directory %d has children outside the table", i);
				return false;
			}
		}
		else if (archiveLength != Device::InvalidSize && dataEnd(entry) > archiveLength)
		{
			*reason = fmt::sprintf("file %d has data outside the archive", i);
			return false;
		}
	}
	return true;
}
}
