// The decision: the principal set is the principal, `builtin.everyone` and
// the principal's ancestors; the object chain is the object and each prefix
// before a '.'; any applying deny ends the check with deny, an applying
// allow makes the answer allow, no applying entry leaves it deny.

#include "AccessTables.h"

#include <fmt/printf.h>

namespace se::internal
{
void AddEntry(AccessTables& tables, const std::string& principal, const std::string& object, int32_t type)
{
	tables.entries.emplace(object, AccessEntry{principal, object, type});
}

void RemoveEntries(AccessTables& tables, const std::string& principal, const std::string& object, int32_t type)
{
	auto [first, last] = tables.entries.equal_range(object);
	for (auto it = first; it != last;)
	{
		bool matches = EqualsIgnoreCase(it->second.principal, principal) && it->second.type == type;
		it = matches ? tables.entries.erase(it) : std::next(it);
	}
}

void AddInheritance(AccessTables& tables, const std::string& child, const std::string& parent)
{
	tables.inheritances.emplace(child, parent);
}

void RemoveInheritances(AccessTables& tables, const std::string& child, const std::string& parent)
{
	auto [first, last] = tables.inheritances.equal_range(child);
	for (auto it = first; it != last;)
	{
		it = EqualsIgnoreCase(it->second, parent) ? tables.inheritances.erase(it) : std::next(it);
	}
}

PrincipalSet CollectPrincipals(const AccessTables& tables, const std::string& principal)
{
	PrincipalSet set{principal, kEveryone};

	// A worklist instead of recursion: an operator may build long chains.
	// A parent already in the set is not followed again, so cycles end.
	std::vector<std::string> pending{principal};
	while (!pending.empty())
	{
		std::string child = std::move(pending.back());
		pending.pop_back();
		auto [first, last] = tables.inheritances.equal_range(child);
		for (auto it = first; it != last; ++it)
		{
			if (set.insert(it->second).second)
			{
				pending.push_back(it->second);
			}
		}
	}
	return set;
}

CheckResult CheckPrivilege(const AccessTables& tables, const std::string& principal, const std::string& object,
                           bool wantTrace)
{
	CheckResult result{false, {}, {}};
	PrincipalSet principals = CollectPrincipals(tables, principal);

	std::string name = object;
	while (true)
	{
		auto [first, last] = tables.entries.equal_range(name);
		for (auto it = first; it != last; ++it)
		{
			const AccessEntry& entry = it->second;
			if (!principals.contains(entry.principal))
			{
				continue;
			}
			if (entry.type == kAllow)
			{
				result.allowed = true;
				if (wantTrace)
				{
					result.developerTrace.push_back(fmt::sprintf("TEST ACL [%s -> %s] ACE [%s %s] -> ALLOW\n",
					                                             principal, object, entry.principal,
					                                             entry.object));
				}
			}
			else if (entry.type == kDeny)
			{
				if (wantTrace)
				{
					result.developerTrace.push_back(fmt::sprintf(
						"TEST ACL [%s -> %s] ACE [%s %s] -> DENY-ALWAYS\n", principal, object, entry.principal,
						entry.object));
					result.trace.push_back(fmt::sprintf("TEST ACL [%s -> %s] -> DENY-ALWAYS\n", principal, object));
				}
				result.allowed = false;
				return result;
			}
		}

		size_t dot = name.rfind('.');
		if (dot == std::string::npos)
		{
			break;
		}
		name.resize(dot);
	}

	if (wantTrace)
	{
		result.trace.push_back(
			fmt::sprintf("TEST ACL [%s -> %s] -> %s\n", principal, object, result.allowed ? "ALLOW" : "DENY"));
	}
	return result;
}
}
