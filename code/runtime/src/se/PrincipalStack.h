#pragma once

// The calling thread's principal stack and current context. Every field is
// thread-local: only the owning thread reads or writes it, so no lock.

#include "se/Security.h"

#include <functional>
#include <string>

namespace se::internal
{
void PushPrincipal(const Principal& principal);
void PushPrincipalSource(PrincipalSource* source);
void PopPrincipal();
void PushPrincipalReset();
void PopPrincipalReset();

bool IsStackEmpty();

// Offers the thread's principals newest first (a source's in its own order)
// until the visitor returns true; returns whether one did.
bool AnyStackPrincipal(const std::function<bool(const std::string& principal)>& visitor);

Context* GetThreadContext();
void SetThreadContext(Context* context);
}
