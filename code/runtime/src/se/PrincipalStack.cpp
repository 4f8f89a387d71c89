#include "PrincipalStack.h"

#include <optional>
#include <vector>

namespace se::internal
{
namespace
{
struct StackEntry
{
	// Exactly one of the two is set.
	std::optional<Principal> principal;
	PrincipalSource* source = nullptr;
};

// Owned by the thread itself; the newest entry is at the back.
thread_local std::vector<StackEntry> t_stack;
thread_local std::vector<std::vector<StackEntry>> t_savedStacks;
thread_local Context* t_currentContext;
}

void PushPrincipal(const Principal& principal)
{
	t_stack.push_back(StackEntry{principal, nullptr});
}

void PushPrincipalSource(PrincipalSource* source)
{
	t_stack.push_back(StackEntry{std::nullopt, source});
}

// Callers pair pushes and pops; an unmatched pop is ignored rather than
// corrupting the stack.
void PopPrincipal()
{
	if (!t_stack.empty())
	{
		t_stack.pop_back();
	}
}

void PushPrincipalReset()
{
	t_savedStacks.push_back(std::move(t_stack));
	t_stack.clear();
}

void PopPrincipalReset()
{
	if (t_savedStacks.empty())
	{
		return;
	}
	t_stack = std::move(t_savedStacks.back());
	t_savedStacks.pop_back();
}

bool IsStackEmpty()
{
	return t_stack.empty();
}

bool AnyStackPrincipal(const std::function<bool(const std::string& principal)>& visitor)
{
	for (auto it = t_stack.rbegin(); it != t_stack.rend(); ++it)
	{
		if (it->principal)
		{
			if (visitor(it->principal->identifier))
			{
				return true;
			}
			continue;
		}

		bool found = false;
		it->source->GetPrincipals([&](const Principal& principal) {
			found = visitor(principal.identifier);
			return found;
		});
		if (found)
		{
			return true;
		}
	}
	return false;
}

Context* GetThreadContext()
{
	return t_currentContext;
}

void SetThreadContext(Context* context)
{
	t_currentContext = context;
}
}
