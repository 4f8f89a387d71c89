#pragma once

// The two tables of an access-control context as a plain value, and the
// check that decides on them. Contexts keep one behind their lock; the
// commands that guard against self-granted rights try changes on copies.

#include "console/IgnoreCase.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace se::internal
{
inline constexpr int32_t kAllow = 0;
inline constexpr int32_t kDeny = 2;
inline constexpr const char* kEveryone = "builtin.everyone";

struct AccessEntry
{
	std::string principal;
	std::string object;
	int32_t type;
};

struct AccessTables
{
	// Keyed by object; equal objects keep the order they were added in.
	std::multimap<std::string, AccessEntry, IgnoreCaseLess> entries;
	// Child principal -> parent principal, in the order added.
	std::multimap<std::string, std::string, IgnoreCaseLess> inheritances;
};

void AddEntry(AccessTables& tables, const std::string& principal, const std::string& object, int32_t type);
// Every entry with that object, principal and type.
void RemoveEntries(AccessTables& tables, const std::string& principal, const std::string& object, int32_t type);
void AddInheritance(AccessTables& tables, const std::string& child, const std::string& parent);
// Every pair with that child and parent.
void RemoveInheritances(AccessTables& tables, const std::string& child, const std::string& parent);

using PrincipalSet = std::set<std::string, IgnoreCaseLess>;

// The principal, `builtin.everyone` and every ancestor of the principal.
PrincipalSet CollectPrincipals(const AccessTables& tables, const std::string& principal);

struct CheckResult
{
	bool allowed;
	// Trace lines, printed by the caller once no table lock is held.
	std::vector<std::string> developerTrace;
	std::vector<std::string> trace;
};

CheckResult CheckPrivilege(const AccessTables& tables, const std::string& principal, const std::string& object,
                           bool wantTrace);
}
