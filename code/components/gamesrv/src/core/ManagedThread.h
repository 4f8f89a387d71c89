#pragma once

#include "Utils.h"

#include <dlfcn.h>

#include <string>

namespace ky
{
// The .NET host's attach, when one is loaded; nothing otherwise. Components
// are loaded with local symbols, so the host library is asked by name.
inline void EnsureManagedThreadAttached()
{
	static auto* attach = [] {
		void* host = dlopen((GetExecutableDirectory() + "monohost.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
		void* found = dlsym(host ? host : RTLD_DEFAULT, "MonoEnsureThreadAttached");
		return reinterpret_cast<void (*)()>(found);
	}();
	if (attach)
	{
		attach();
	}
}
}
