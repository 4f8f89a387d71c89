/*
 * Resolves the root once with realpath, then resolves paths the same way and compares the results
 * as text. Failing to resolve the root leaves the guard inactive, so IsLink answers false and
 * ResolvesInside true.
 */
#include "platform/HostLinkGuard.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace ky
{
namespace
{
std::optional<std::string> RealPath(const std::string& path)
{
	std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
	if (!resolved)
	{
		return std::nullopt;
	}
	return std::string(resolved.get());
}
}

HostLinkGuard::HostLinkGuard(const std::string& root)
{
	if (std::optional<std::string> real = RealPath(root))
	{
		m_active = true;
		m_realRoot = *real;
	}
}

bool HostLinkGuard::IsLink(const std::string& path) const
{
	struct stat info;
	return m_active && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool HostLinkGuard::ResolvesInside(const std::string& path)
{
	if (!m_active)
	{
		return true;
	}

	auto cached = m_resolved.find(path);
	if (cached != m_resolved.end())
	{
		return cached->second;
	}

	bool inside = false;
	if (std::optional<std::string> real = RealPath(path))
	{
		// A shared prefix is not enough: with root "/srv/a", "/srv/ab" starts with it but has 'b'
		// where a slash must follow. A root of "/" already ends in that slash.
		inside = *real == m_realRoot ||
		         (real->starts_with(m_realRoot) &&
		          (m_realRoot.ends_with('/') || (*real)[m_realRoot.size()] == '/'));
	}
	else
	{
		// Nothing at all by that name cannot lead anywhere; a dangling link
		// could come to, so it is refused.
		struct stat info;
		inside = lstat(path.c_str(), &info) != 0;
	}
	m_resolved.emplace(path, inside);
	return inside;
}
}
