#pragma once

// Access control. A context holds access-control entries (a principal is
// allowed or denied an object) and principal inheritances (a child principal
// is a member of a parent). Principals and objects are dotted names matched
// without regard to ASCII case; an entry on a prefix covers every longer name
// under it; a deny anywhere beats every allow, and no entry means deny.
//
// Every thread carries a stack of the principals it acts for; code that acts
// for someone pushes that principal for the duration (ScopedPrincipal) and
// checks objects with CheckPrivilege(object).

#include "KyExport.h"
#include "console/IgnoreCase.h"
#include "fwRefCountable.h"

#include <cstdint>
#include <functional>
#include <string>

namespace se
{
struct Principal
{
	explicit Principal(std::string identifier) : identifier(std::move(identifier)) {}

	const std::string& GetIdentifier() const { return identifier; }

	std::string identifier;
};

struct Object
{
	explicit Object(std::string identifier) : identifier(std::move(identifier)) {}

	const std::string& GetIdentifier() const { return identifier; }

	std::string identifier;
};

// Only Allow and Deny are stored by the system; an entry holding any other
// value takes no part in a check.
enum class AccessType : int32_t
{
	Allow = 0,
	Deny = 2,
};

// Stands for several principals (a connected player, for instance) and
// offers them one by one until the callback returns true.
class PrincipalSource
{
public:
	virtual ~PrincipalSource() = default;
	virtual void GetPrincipals(const std::function<bool(const Principal&)>& iterator) = 0;
};

class KY_EXPORT Context : public fwRefCountable
{
public:
	virtual void Reset() = 0;

	// Kept in their places for interface compatibility; they do nothing.
	virtual void NoOp() = 0;
	virtual std::string GetEmptyText() = 0;

	virtual void AddPrincipalInheritance(const Principal& child, const Principal& parent) = 0;
	// Removes every pair whose child and parent both match.
	virtual void RemovePrincipalInheritance(const Principal& child, const Principal& parent) = 0;

	virtual void AddAccessControlEntry(const Principal& principal, const Object& object, AccessType type) = 0;
	// Removes every entry with that principal, object and type.
	virtual void RemoveAccessControlEntry(const Principal& principal, const Object& object, AccessType type) = 0;

	// Both walk a copy taken under the table lock, so callbacks may change
	// the tables.
	virtual void ForAllPrincipalInheritances(
		const std::function<void(const Principal& child, const Principal& parent)>& callback) = 0;
	virtual void ForAllAccessControlEntries(
		const std::function<void(const Principal& principal, const Object& object, AccessType type)>& callback) = 0;

	virtual bool CheckPrivilege(const Principal& principal, const Object& object) = 0;

	// For the calling thread's principals (`builtin.everyone` alone when the
	// stack is empty).
	virtual bool CheckPrivilege(const Object& object) = 0;

	// The principal stack belongs to the calling thread, whichever context
	// these are called on. A pushed source must stay alive until popped;
	// principals are copied.
	virtual void PushPrincipalSource(PrincipalSource* source) = 0;
	virtual void PushPrincipal(const Principal& principal) = 0;
	virtual void PopPrincipal() = 0;

	// Puts the thread's stack aside and starts an empty one; the pop brings
	// the saved stack back.
	virtual void PushPrincipalReset() = 0;
	virtual void PopPrincipalReset() = 0;

	// Makes this context the calling thread's current one (not referenced:
	// it must outlive that use).
	virtual void MakeCurrent() = 0;
};
}

KY_EXPORT void seCreateContext(fwRefContainer<se::Context>* out);

// The calling thread's current context, or the process's default context,
// in which `system.console` is allowed `command`. The first call also
// registers `se_debug` and the access-control commands.
KY_EXPORT se::Context* seGetCurrentContext();

namespace se
{
// Adds the allow entry unless the context holds it already (in any letter
// case): components that grant the same default entry then leave one, and
// `list_aces` shows each once.
inline void GrantOnce(Context* context, const Principal& principal, const Object& object)
{
	bool present = false;
	context->ForAllAccessControlEntries([&](const Principal& p, const Object& o, AccessType type) {
		present = present || (type == AccessType::Allow && EqualsIgnoreCase(p.identifier, principal.identifier) &&
		                      EqualsIgnoreCase(o.identifier, object.identifier));
	});
	if (!present)
	{
		context->AddAccessControlEntry(principal, object, AccessType::Allow);
	}
}

// Acts for a principal on this thread for the scope's lifetime.
class ScopedPrincipal
{
public:
	explicit ScopedPrincipal(const Principal& principal) { seGetCurrentContext()->PushPrincipal(principal); }
	~ScopedPrincipal() { seGetCurrentContext()->PopPrincipal(); }

	ScopedPrincipal(const ScopedPrincipal&) = delete;
	ScopedPrincipal& operator=(const ScopedPrincipal&) = delete;
};

// Acts for a principal source on this thread for the scope's lifetime.
class ScopedPrincipalSource
{
public:
	explicit ScopedPrincipalSource(PrincipalSource* source) { seGetCurrentContext()->PushPrincipalSource(source); }
	~ScopedPrincipalSource() { seGetCurrentContext()->PopPrincipal(); }

	ScopedPrincipalSource(const ScopedPrincipalSource&) = delete;
	ScopedPrincipalSource& operator=(const ScopedPrincipalSource&) = delete;
};

// Runs with an empty principal stack for the scope's lifetime.
class ScopedPrincipalReset
{
public:
	ScopedPrincipalReset() { seGetCurrentContext()->PushPrincipalReset(); }
	~ScopedPrincipalReset() { seGetCurrentContext()->PopPrincipalReset(); }

	ScopedPrincipalReset(const ScopedPrincipalReset&) = delete;
	ScopedPrincipalReset& operator=(const ScopedPrincipalReset&) = delete;
};
}
