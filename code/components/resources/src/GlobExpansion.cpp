/*
 * Turns a pattern into the files it names by listing one folder at a time. Expand picks the first
 * component with a '*', lists the folder before it, and calls itself with the remainder for each
 * matching folder; files reach Report, which collects them. Matches, report count and the ok flag
 * add up over all Expand calls on the same object.
 */
#include "GlobExpansion.h"

#include "CleanGlobPath.h"

namespace ky
{
GlobExpansion::GlobExpansion(GlobFileSource& source, const std::string& root)
    : m_source(source), m_guard(CleanGlobPath(root))
{
	m_rootPrefix = CleanGlobPath(root);
	// Without the closing slash, a root "/r/a" would also accept "/r/ab".
	if (!m_rootPrefix.ends_with('/'))
	{
		m_rootPrefix.push_back('/');
	}
}

bool MatchesNamePattern(const std::string& name, const std::string& pattern)
{
	// Greedy with one back-track point: the last '*' seen.
	size_t n = 0, p = 0;
	size_t starP = std::string::npos, starN = 0;
	while (n < name.size())
	{
		if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n]) && pattern[p] != '*')
		{
			++n;
			++p;
		}
		else if (p < pattern.size() && pattern[p] == '*')
		{
			starP = p++;
			starN = n;
		}
		else if (starP != std::string::npos)
		{
			// Lets the last '*' take one more character and tries again: for "abcb" against "*b",
			// the match at the first "b" fails at "c", and the star grows until it covers "abc".
			p = starP + 1;
			n = ++starN;
		}
		else
		{
			return false;
		}
	}
	while (p < pattern.size() && pattern[p] == '*')
	{
		++p;
	}
	return p == pattern.size();
}

bool GlobExpansion::StaysBelowRoot(const std::string& path) const
{
	if (!path.starts_with(m_rootPrefix))
	{
		return false;
	}
	for (size_t start = m_rootPrefix.size(); start <= path.size();)
	{
		size_t end = path.find('/', start);
		if (end == std::string::npos)
		{
			end = path.size();
		}
		if (path.compare(start, end - start, "..") == 0)
		{
			return false;
		}
		start = end + 1;
	}
	return true;
}

std::vector<GlobListEntry> GlobExpansion::ListMatching(const std::string& folder, const std::string& namePattern)
{
	// A folder that a link leads out of the root is listed as nothing.
	const bool refused = !m_guard.ResolvesInside(folder);
	std::optional<std::vector<GlobListEntry>> entries;
	if (!refused)
	{
		entries = m_source.List(folder + "/");
	}

	std::vector<GlobListEntry> matching;
	if (entries)
	{
		for (GlobListEntry& entry : *entries)
		{
			if (entry.name != "." && entry.name != ".." && MatchesNamePattern(entry.name, namePattern))
			{
				matching.push_back(std::move(entry));
			}
		}
	}

	if (m_ok)
	{
		// An empty result is accepted only for a pattern that starts with '*' or '.' in a folder
		// that exists: "*.lua" may find nothing, while a missing "main.lua" clears the flag for
		// good.
		m_ok = !matching.empty() ||
		       (!refused && !namePattern.empty() && (namePattern[0] == '*' || namePattern[0] == '.') &&
		        m_source.IsFolder(folder));
	}
	return matching;
}

void GlobExpansion::Report(const std::string& fullPath)
{
	if (m_guard.IsLink(fullPath) && !m_guard.ResolvesInside(fullPath))
	{
		return;
	}
	++m_reports;
	m_matches.insert(fullPath.substr(m_rootPrefix.size()));
}

void GlobExpansion::Expand(const std::string& pattern, bool underRecursion)
{
	const std::string p = CleanGlobPath(pattern);
	if (!StaysBelowRoot(p))
	{
		m_ok = false;
		return;
	}

	const size_t s = p.find('*');
	const std::string base = s == std::string::npos ? p : p.substr(0, s);
	const size_t lastSlash = base.rfind('/');
	const std::string dir = lastSlash == std::string::npos ? std::string() : base.substr(0, lastSlash);
	const size_t k = s == std::string::npos ? std::string::npos : p.find('/', s);
	const std::string rest = k == std::string::npos ? std::string() : p.substr(k + 1);

	const bool recursive = s != std::string::npos && s + 1 < p.size() && p[s + 1] == '*' && (s == 0 || p[s - 1] == '/');
	if (recursive)
	{
		Expand(p.substr(0, s) + "*" + p.substr(s + 2), true);
		Expand(p.substr(0, s) + p.substr(s + 2), true);
		for (const GlobListEntry& entry : ListMatching(dir, "*"))
		{
			const std::string folder = dir + "/" + entry.name;
			if (entry.isFolder && !m_guard.IsLink(folder))
			{
				Expand(folder + "/" + p.substr(s), true);
			}
		}
		return;
	}

	const size_t componentStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
	const std::string namePattern =
	    p.substr(componentStart, (k == std::string::npos ? p.size() : k) - componentStart);

	for (const GlobListEntry& entry : ListMatching(dir, namePattern))
	{
		const std::string full = dir + "/" + entry.name;
		if (k != std::string::npos)
		{
			if (entry.isFolder && !rest.empty() && !(underRecursion && m_guard.IsLink(full)))
			{
				Expand(full + "/" + rest, underRecursion);
			}
		}
		else if (!entry.isFolder)
		{
			Report(full);
		}
	}
}
}
