#pragma once

// The managed core assembly as the host sees it: the methods bound at
// start-up, and whether the host is running (the root domain is stored).

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

namespace ky::mono
{
struct BoundMethods
{
	MonoMethod* initialize = nullptr;
	MonoMethod* getImplementedClasses = nullptr;
	MonoMethod* createObjectInstance = nullptr;
	MonoMethod* getMethodDisplayString = nullptr;
	MonoMethod* tickGlobal = nullptr;
};

// Set once by InitializeHost, on the thread that initialises components.
extern MonoDomain* g_rootDomain;
extern BoundMethods g_methods;

void RegisterInternalCalls();
}
