// The change is tried on a copy of the tables. The caller can only gain an
// object X through some allow entry or by losing some deny entry of a
// principal in its closure (before or after the change); for any gained X
// one of those entries' objects is itself gained, so comparing the caller's
// answer on just those objects, before and after, finds every gain.

#include "SelfGrantGuard.h"

#include "PrincipalStack.h"

#include <vector>

namespace se::internal
{
namespace
{
AccessTables Snapshot(Context* context)
{
	AccessTables tables;
	context->ForAllAccessControlEntries([&](const Principal& principal, const Object& object, AccessType type) {
		AddEntry(tables, principal.identifier, object.identifier, static_cast<int32_t>(type));
	});
	context->ForAllPrincipalInheritances([&](const Principal& child, const Principal& parent) {
		AddInheritance(tables, child.identifier, parent.identifier);
	});
	return tables;
}

std::vector<std::string> CallerPrincipals()
{
	std::vector<std::string> principals;
	AnyStackPrincipal([&](const std::string& principal) {
		principals.push_back(principal);
		return false;
	});
	if (principals.empty())
	{
		principals.push_back(kEveryone);
	}
	return principals;
}

PrincipalSet Closure(const AccessTables& tables, const std::vector<std::string>& callers)
{
	PrincipalSet closure;
	for (const auto& caller : callers)
	{
		closure.merge(CollectPrincipals(tables, caller));
	}
	return closure;
}

bool CallerAllowed(const AccessTables& tables, const std::vector<std::string>& callers, const std::string& object)
{
	for (const auto& caller : callers)
	{
		if (CheckPrivilege(tables, caller, object, false).allowed)
		{
			return true;
		}
	}
	return false;
}
}

bool GrantsCallerNewRights(Context* context, const std::string& changedPrincipal,
                           const std::function<void(AccessTables& tables)>& change)
{
	if (AnyStackPrincipal([](const std::string& principal) { return EqualsIgnoreCase(principal, "system.console"); }))
	{
		return false;
	}

	std::vector<std::string> callers = CallerPrincipals();
	AccessTables before = Snapshot(context);
	PrincipalSet closureBefore = Closure(before, callers);
	// A change to a principal outside the caller's closure leaves every
	// answer for the caller as it was.
	if (!closureBefore.contains(changedPrincipal))
	{
		return false;
	}

	AccessTables after = before;
	change(after);
	PrincipalSet relevant = closureBefore;
	relevant.merge(Closure(after, callers));

	std::set<std::string, IgnoreCaseLess> objects;
	for (const AccessTables* tables : {&before, &after})
	{
		for (const auto& [key, entry] : tables->entries)
		{
			if (relevant.contains(entry.principal))
			{
				objects.insert(entry.object);
			}
		}
	}

	for (const auto& object : objects)
	{
		if (!CallerAllowed(before, callers, object) && CallerAllowed(after, callers, object))
		{
			return true;
		}
	}
	return false;
}
}
