#pragma once

// Expands one manifest file pattern ("*", "?" within a name, "**" across
// folders) below a resource's root. Every pattern is normalised first and
// must stay below the root: a ".." that climbs out, or a symbolic link that
// leads out, matches nothing, and "**" never descends through a link.

#include "GlobFileSource.h"
#include "platform/HostLinkGuard.h"

#include <set>
#include <string>

namespace ky
{
class GlobExpansion
{
public:
	// root: the resource's path followed by "/".
	GlobExpansion(GlobFileSource& source, const std::string& root);

	void Expand(const std::string& pattern) { Expand(pattern, false); }

	// Relative to the root, each once, in byte order.
	const std::set<std::string>& GetMatches() const { return m_matches; }

	// Every report, repeats included.
	size_t GetReportCount() const { return m_reports; }

	// False once a listing showed that the pattern names something that
	// does not exist, rather than a wildcard that found nothing in a folder
	// that does.
	bool IsOk() const { return m_ok; }

private:
	// underRecursion: the pattern came from a "**", whose expansion never
	// enters a folder through a link.
	void Expand(const std::string& pattern, bool underRecursion);
	bool StaysBelowRoot(const std::string& path) const;
	std::vector<GlobListEntry> ListMatching(const std::string& folder, const std::string& namePattern);
	void Report(const std::string& fullPath);

	GlobFileSource& m_source;
	HostLinkGuard m_guard;
	std::string m_rootPrefix;
	std::set<std::string> m_matches;
	size_t m_reports = 0;
	bool m_ok = true;
};

// Whole-name wildcard match: '*' any run (also empty), '?' any one
// character, everything else literal and case-sensitive.
bool MatchesNamePattern(const std::string& name, const std::string& pattern);
}
