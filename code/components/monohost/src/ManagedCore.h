#pragma once

// The managed core assembly as the host sees it: the methods bound at
// start-up, whether the host is running (the root domain is stored), and
// the object factory's two questions answered by the core.

#include "KyExport.h"
#include "om/OMComponent.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <string>
#include <vector>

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

// Starts Mono, attaches the calling thread, registers the internal calls and
// binds and initialises the core beside the executable.
void InitializeHost();

// Opens a core assembly in the root domain and looks up every method the
// host needs; a missing assembly or method is fatal.
BoundMethods BindManagedCore(const std::string& assemblyPath);

// Runs the core's Initialize; an exception it raises is printed, and the
// host stays up.
void InitializeManagedCore(const BoundMethods& methods);

void RegisterInternalCalls();

// The object factory's questions, answered by the bound core.
result_t CreateThroughManagedCore(const guid_t& classId, const guid_t& interfaceId, void** outObject);
std::vector<guid_t> ClassesFromManagedCore(const guid_t& interfaceId);
}

extern "C" KY_EXPORT void MonoEnsureThreadAttached();
extern "C" KY_EXPORT void GI_TickInDomain(MonoAppDomain* appDomain);
