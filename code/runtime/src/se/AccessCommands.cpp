// The operator's commands over the access-control tables of the calling
// thread's current context. Everything they print goes to "security".

#include "AccessCommands.h"

#include "PrincipalStack.h"
#include "SelfGrantGuard.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"

#include <memory>
#include <optional>
#include <vector>

namespace se::internal
{
namespace
{
// Exact, case-sensitive match, unlike principal and object names: "Allow" yields nullopt and the
// command is refused.
std::optional<AccessType> ParseAccessType(const std::string& text)
{
	if (text == "allow")
	{
		return AccessType::Allow;
	}
	if (text == "deny")
	{
		return AccessType::Deny;
	}
	return std::nullopt;
}

// Looks only at principals on the thread's stack, not at groups they inherit from; those are left
// to GrantsCallerNewRights. An empty stack names nobody.
bool NamesCaller(const std::string& principal)
{
	return AnyStackPrincipal([&](const std::string& own) { return EqualsIgnoreCase(own, principal); });
}

void RefuseOwnAccess()
{
	console::Printf("security", "Changing ones own access is not permitted.\n");
}

// The checks that add_ace and remove_ace share; true when the change may go
// ahead.
bool MayChangeEntry(const std::string& principal, const std::string& object, const std::string& typeText,
                    bool adding, AccessType* type)
{
	auto parsed = ParseAccessType(typeText);
	if (!parsed)
	{
		console::Printf("security", "Access type needs to be 'allow' or 'deny'.\n");
		return false;
	}
	*type = *parsed;

	int32_t value = static_cast<int32_t>(*parsed);
	// GrantsCallerNewRights runs this on a copy of the tables; the live context changes only when
	// AddAce or RemoveAce goes on to do it.
	auto change = [&](AccessTables& tables) {
		adding ? AddEntry(tables, principal, object, value) : RemoveEntries(tables, principal, object, value);
	};
	// The name check refuses an entry on the caller itself whatever its effect, even a deny. It
	// also binds system.console, which GrantsCallerNewRights lets through at once, so dropping it
	// would let the console remove its own command right.
	if (NamesCaller(principal) || GrantsCallerNewRights(seGetCurrentContext(), principal, change))
	{
		RefuseOwnAccess();
		return false;
	}
	return true;
}

void AddAce(const std::string& principal, const std::string& object, const std::string& typeText)
{
	AccessType type;
	if (MayChangeEntry(principal, object, typeText, true, &type))
	{
		seGetCurrentContext()->AddAccessControlEntry(Principal{principal}, Object{object}, type);
	}
}

void RemoveAce(const std::string& principal, const std::string& object, const std::string& typeText)
{
	AccessType type;
	if (MayChangeEntry(principal, object, typeText, false, &type))
	{
		seGetCurrentContext()->RemoveAccessControlEntry(Principal{principal}, Object{object}, type);
	}
}

// Has no NamesCaller check, so a caller may join a group as long as that gains it nothing. The
// child is passed as the changed principal because its set of ancestors is what grows.
void AddPrincipal(const std::string& child, const std::string& parent)
{
	Context* context = seGetCurrentContext();
	if (GrantsCallerNewRights(context, child, [&](AccessTables& tables) { AddInheritance(tables, child, parent); }))
	{
		RefuseOwnAccess();
		return;
	}
	context->AddPrincipalInheritance(Principal{child}, Principal{parent});
}

// Leaving a group can lift that group's denies, so it is guarded the same
// way.
void RemovePrincipal(const std::string& child, const std::string& parent)
{
	Context* context = seGetCurrentContext();
	if (GrantsCallerNewRights(context, child,
	                          [&](AccessTables& tables) { RemoveInheritances(tables, child, parent); }))
	{
		RefuseOwnAccess();
		return;
	}
	context->RemovePrincipalInheritance(Principal{child}, Principal{parent});
}

// Reads only, so it needs no guard. The answer is for the named principal with its ancestors and
// builtin.everyone, whoever the caller is.
void TestAce(const std::string& principal, const std::string& object)
{
	bool allowed = seGetCurrentContext()->CheckPrivilege(Principal{principal}, Object{object});
	console::Printf("security", "%s -> %s = %s\n", principal, object, allowed ? "true" : "false");
}

void ListPrincipals()
{
	seGetCurrentContext()->ForAllPrincipalInheritances([](const Principal& child, const Principal& parent) {
		console::Printf("security", "%s <- %s\n", child.identifier, parent.identifier);
	});
}

void ListAces()
{
	// The context walks a copy taken under its lock, so printing from the callback holds up no
	// other thread's check.
	seGetCurrentContext()->ForAllAccessControlEntries(
		[](const Principal& principal, const Object& object, AccessType type) {
			console::Printf("security", "%s -> %s = %s\n", principal.identifier, object.identifier,
			                type == AccessType::Allow ? "ALLOW" : "DENY");
		});
}

}

// Process-wide, like the manager they live in: never released.
std::vector<std::unique_ptr<ConsoleCommand>>* g_accessCommands;

// To be called once: seGetCurrentContext does so inside std::call_once, so nothing here may call
// seGetCurrentContext in turn. The handlers look up the context each time they run, which lets one
// registration serve every context a thread makes current.
void RegisterAccessCommands(ConsoleCommandManager* manager)
{
	g_accessCommands = new std::vector<std::unique_ptr<ConsoleCommand>>();
	auto* commands = g_accessCommands;
	commands->push_back(std::make_unique<ConsoleCommand>(manager, "add_ace", AddAce));
	commands->push_back(std::make_unique<ConsoleCommand>(manager, "add_principal", AddPrincipal));
	commands->push_back(std::make_unique<ConsoleCommand>(manager, "remove_ace", RemoveAce));
	commands->push_back(std::make_unique<ConsoleCommand>(manager, "remove_principal", RemovePrincipal));
	commands->push_back(std::make_unique<ConsoleCommand>(manager, "test_ace", TestAce));
	commands->push_back(std::make_unique<ConsoleCommand>(manager, "list_principals", ListPrincipals));
	commands->push_back(std::make_unique<ConsoleCommand>(manager, "list_aces", ListAces));
}
}
