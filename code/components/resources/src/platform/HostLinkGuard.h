#pragma once

// Keeps manifest globs inside the resource's folder on the host file
// system: symbolic links are resolved here, because device listings carry no
// link information. Roots that are not host paths (archives, memory) have
// no links, and the guard lets everything through.

#include <string>
#include <unordered_map>

namespace ky
{
class HostLinkGuard
{
public:
	explicit HostLinkGuard(const std::string& root);

	// The path itself is a symbolic link.
	bool IsLink(const std::string& path) const;

	// The path, with every link resolved, is the root or lies below it.
	bool ResolvesInside(const std::string& path);

private:
	bool m_active = false;
	std::string m_realRoot;
	// Folders are asked about repeatedly during one ** expansion.
	std::unordered_map<std::string, bool> m_resolved;
};
}
