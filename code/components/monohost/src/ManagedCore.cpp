// Mono's start-up inside the host, the binding of the managed core, the
// object factory that asks the core for its classes, thread attachment, and
// the entry the core calls to tick one domain.

#include "ManagedCore.h"
#include "MonoComponentHostShared.h"

#include "Error.h"
#include "Utils.h"

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/threads.h>

#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace ky::mono
{
MonoDomain* g_rootDomain = nullptr;
// Takes BindManagedCore's result whole in InitializeHost. A lookup that fails there ends in
// FatalError, so no member is null once the assignment is done.
BoundMethods g_methods;

namespace
{
// The true passed to mono_method_desc_new makes the namespace part of the match, so descriptions
// spell out the full class name. They carry no parameter list, so an overload added in the core
// could be picked instead. Null when nothing matches.
MonoMethod* FindMethod(MonoImage* image, const char* description)
{
	MonoMethodDesc* desc = mono_method_desc_new(description, true);
	MonoMethod* method = mono_method_desc_search_in_image(desc, image);
	mono_method_desc_free(desc);
	return method;
}

// Managed code reaches the host library by the name "monohost".
void MapHostLibrary()
{
	Dl_info info{};
	// The address of a function in this library leads dladdr to the file it was loaded from, so
	// the mapping holds whatever folder that is.
	if (dladdr(reinterpret_cast<void*>(&MapHostLibrary), &info) && info.dli_fname)
	{
		mono_dllmap_insert(nullptr, "monohost", nullptr, info.dli_fname, nullptr);
	}
}

// Detaches at thread exit what MonoEnsureThreadAttached attached.
struct ThreadAttachment
{
	// Set on the first call made while the host runs, even if the thread already had a domain;
	// attached then stays null and the destructor leaves the thread alone.
	bool done = false;
	MonoThread* attached = nullptr;

	~ThreadAttachment()
	{
		if (attached)
		{
			mono_thread_detach(std::exchange(attached, nullptr));
		}
	}
};

thread_local ThreadAttachment t_attachment;
}

BoundMethods BindManagedCore(const std::string& assemblyPath)
{
	// Opens the assembly in g_rootDomain, which therefore has to be stored before this call.
	MonoAssembly* assembly = mono_domain_assembly_open(g_rootDomain, assemblyPath.c_str());
	if (!assembly)
	{
		FatalError("Could not load Halvard.Core.dll.\n");
	}
	MonoImage* image = mono_assembly_get_image(assembly);

	BoundMethods methods;
	methods.initialize = FindMethod(image, "Halvard.Core.RuntimeManager:Initialize");
	methods.getImplementedClasses = FindMethod(image, "Halvard.Core.RuntimeManager:GetImplementedClasses");
	methods.createObjectInstance = FindMethod(image, "Halvard.Core.RuntimeManager:CreateObjectInstance");
	methods.getMethodDisplayString = FindMethod(image, "System.Diagnostics.EnhancedStackTrace:GetMethodDisplayString");
	methods.tickGlobal = FindMethod(image, "Halvard.Core.InternalManager:TickGlobal");
	// Tested after all five lookups, so one message covers any number of missing methods.
	if (!methods.initialize || !methods.getImplementedClasses || !methods.createObjectInstance ||
	    !methods.getMethodDisplayString || !methods.tickGlobal)
	{
		FatalError("Couldn't find one or more Halvard.Core methods.\n");
	}
	return methods;
}

void InitializeManagedCore(const BoundMethods& methods)
{
	MonoObject* raised = nullptr;
	// With the last argument given, a managed exception comes back in raised and does not unwind
	// through this native frame.
	mono_runtime_invoke(methods.initialize, nullptr, nullptr, &raised);
	if (raised)
	{
		MonoComponentHostShared::PrintException(raised, false);
	}
}

void InitializeHost()
{
	MonoComponentHostShared::Initialize();
	mono_thread_attach(mono_get_root_domain());
	// From here on the factory functions and MonoEnsureThreadAttached stop turning callers away,
	// and BindManagedCore has a domain to open the core in.
	g_rootDomain = mono_get_root_domain();
	// The internal calls and the library mapping have to be in place before InitializeManagedCore
	// runs managed code that may use them.
	RegisterInternalCalls();
	MapHostLibrary();
	g_methods = BindManagedCore(GetExecutableDirectory() + "ostra/clr2/lib/mono/4.5/Halvard.Core.dll");
	InitializeManagedCore(g_methods);
}

// Leaves the caller's slot untouched when the host is not running, the core throws or it returns
// no object; a zero pointer from the core is written to the slot and still answers
// KY_E_NOINTERFACE.
result_t CreateThroughManagedCore(const guid_t& classId, const guid_t& interfaceId, void** outObject)
{
	if (!g_rootDomain)
	{
		return KY_E_NOINTERFACE;
	}
	MonoEnsureThreadAttached();
	// mono_runtime_invoke takes value-type arguments as non-const addresses, so it gets local
	// copies of the caller's ids.
	guid_t classCopy = classId;
	guid_t interfaceCopy = interfaceId;
	void* arguments[] = {&classCopy, &interfaceCopy};
	MonoObject* raised = nullptr;
	MonoObject* result = mono_runtime_invoke(g_methods.createObjectInstance, nullptr, arguments, &raised);
	if (raised || !result)
	{
		return KY_E_NOINTERFACE;
	}
	// The core's pointer comes back boxed; unboxing gives the address of the value inside the
	// object, hence the extra dereference.
	void* pointer = *static_cast<void**>(mono_object_unbox(result));
	*outObject = pointer;
	return pointer ? KY_S_OK : KY_E_NOINTERFACE;
}

std::vector<guid_t> ClassesFromManagedCore(const guid_t& interfaceId)
{
	if (!g_rootDomain)
	{
		return {};
	}
	MonoEnsureThreadAttached();
	guid_t interfaceCopy = interfaceId;
	void* arguments[] = {&interfaceCopy};
	MonoObject* raised = nullptr;
	auto* array = reinterpret_cast<MonoArray*>(
		mono_runtime_invoke(g_methods.getImplementedClasses, nullptr, arguments, &raised));
	if (raised || !array)
	{
		return {};
	}
	std::vector<guid_t> classes(mono_array_length(array));
	// An empty array has no element 0 whose address could be taken.
	if (!classes.empty())
	{
		std::memcpy(classes.data(), mono_array_addr_with_size(array, sizeof(guid_t), 0), classes.size() * sizeof(guid_t));
	}
	return classes;
}
}

using namespace ky::mono;

extern "C" KY_EXPORT void MonoEnsureThreadAttached()
{
	// Returning without setting done lets a thread that called before the host ran be attached by
	// a later call.
	if (!g_rootDomain || t_attachment.done)
	{
		return;
	}
	t_attachment.done = true;
	t_attachment.attached = nullptr;
	if (!mono_domain_get())
	{
		t_attachment.attached = mono_thread_attach(g_rootDomain);
	}
}

extern "C" KY_EXPORT void GI_TickInDomain(MonoAppDomain* appDomain)
{
	MonoDomain* domain = appDomain ? mono_domain_from_appdomain(appDomain) : nullptr;
	if (!domain)
	{
		return;
	}
	// Mono's embedding interface has no appdomain reference to push; the
	// domain switch alone keeps the tick inside the domain.
	MonoDomain* previous = mono_domain_get();
	bool switched = domain != previous;
	// Without force, Mono refuses to enter a domain that is being unloaded, and the tick is
	// skipped.
	if (switched && !mono_domain_set(domain, false))
	{
		return;
	}
	MonoObject* raised = nullptr;
	// Catching the exception in raised lets control reach the switch back below even when the tick
	// throws.
	mono_runtime_invoke(g_methods.tickGlobal, nullptr, nullptr, &raised);
	if (switched)
	{
		// Forced, so that the thread gets its earlier domain back even if that one is being
		// unloaded.
		mono_domain_set(previous, true);
	}
}
