#pragma once

#include <dlfcn.h>

namespace ky
{
// The .NET host's attach, when one is loaded; nothing otherwise.
inline void EnsureManagedThreadAttached()
{
	static auto* attach = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "MonoEnsureThreadAttached"));
	if (attach)
	{
		attach();
	}
}
}
