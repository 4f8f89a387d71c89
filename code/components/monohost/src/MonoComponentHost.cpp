// The component: Mono's start-up at initialisation, the object factory that
// asks the managed core for its classes, thread attachment, and the entry
// the managed core calls to tick one domain.

#include "ManagedCore.h"
#include "MonoComponentHostShared.h"

#include "Component.h"
#include "Error.h"
#include "InitFunction.h"
#include "ResourceManager.h"
#include "Utils.h"
#include "om/OMComponent.h"

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/threads.h>

#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

extern "C" KY_EXPORT void MonoEnsureThreadAttached();

namespace ky::mono
{
MonoDomain* g_rootDomain = nullptr;
BoundMethods g_methods;

namespace
{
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
	if (dladdr(reinterpret_cast<void*>(&MapHostLibrary), &info) && info.dli_fname)
	{
		mono_dllmap_insert(nullptr, "monohost", nullptr, info.dli_fname, nullptr);
	}
}

void BindManagedCore()
{
	std::string path = GetExecutableDirectory() + "ostra/clr2/lib/mono/4.5/Halvard.Core.dll";
	MonoAssembly* assembly = mono_domain_assembly_open(g_rootDomain, path.c_str());
	if (!assembly)
	{
		FatalError("Could not load Halvard.Core.dll.\n");
	}
	MonoImage* image = mono_assembly_get_image(assembly);

	g_methods.initialize = FindMethod(image, "Halvard.Core.RuntimeManager:Initialize");
	g_methods.getImplementedClasses = FindMethod(image, "Halvard.Core.RuntimeManager:GetImplementedClasses");
	g_methods.createObjectInstance = FindMethod(image, "Halvard.Core.RuntimeManager:CreateObjectInstance");
	g_methods.getMethodDisplayString = FindMethod(image, "System.Diagnostics.EnhancedStackTrace:GetMethodDisplayString");
	g_methods.tickGlobal = FindMethod(image, "Halvard.Core.InternalManager:TickGlobal");
	if (!g_methods.initialize || !g_methods.getImplementedClasses || !g_methods.createObjectInstance ||
	    !g_methods.getMethodDisplayString || !g_methods.tickGlobal)
	{
		FatalError("Couldn't find one or more Halvard.Core methods.\n");
	}
}

void InitializeHost()
{
	MonoComponentHostShared::Initialize();
	mono_thread_attach(mono_get_root_domain());
	g_rootDomain = mono_get_root_domain();
	RegisterInternalCalls();
	MapHostLibrary();
	BindManagedCore();

	MonoObject* raised = nullptr;
	mono_runtime_invoke(g_methods.initialize, nullptr, nullptr, &raised);
	if (raised)
	{
		MonoComponentHostShared::PrintException(raised, false);
	}
}

// Detaches at thread exit what MonoEnsureThreadAttached attached.
struct ThreadAttachment
{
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

result_t CreateThroughManagedCore(const guid_t& classId, const guid_t& interfaceId, void** outObject)
{
	if (!g_rootDomain)
	{
		return KY_E_NOINTERFACE;
	}
	MonoEnsureThreadAttached();
	guid_t classCopy = classId;
	guid_t interfaceCopy = interfaceId;
	void* arguments[] = {&classCopy, &interfaceCopy};
	MonoObject* raised = nullptr;
	MonoObject* result = mono_runtime_invoke(g_methods.createObjectInstance, nullptr, arguments, &raised);
	if (raised || !result)
	{
		return KY_E_NOINTERFACE;
	}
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
	if (!classes.empty())
	{
		std::memcpy(classes.data(), mono_array_addr_with_size(array, sizeof(guid_t), 0), classes.size() * sizeof(guid_t));
	}
	return classes;
}

class MonoObjectModel final : public OMComponent
{
public:
	result_t CreateObjectInstance(const guid_t& classId, const guid_t& interfaceId, void** outObject) override
	{
		return CreateThroughManagedCore(classId, interfaceId, outObject);
	}

	std::vector<guid_t> GetImplementedClasses(const guid_t& interfaceId) override
	{
		return ClassesFromManagedCore(interfaceId);
	}
};

// The generic instance, whose object factory is the managed core's.
class MonoComponentInstance final : public Component
{
public:
	bool Initialize() override
	{
		InitFunctionBase::RunAll();
		return true;
	}

	void SetCommandLine(int, char**) override {}
	bool SetUserData(const std::string&) override { return true; }
	bool Shutdown() override { return true; }
	bool DoGameLoad(void*) override { return true; }
	bool IsA(uint32_t typeHash) override { return As(typeHash) != nullptr; }

	void* As(uint32_t typeHash) override
	{
		if (typeHash == HashRageString(ComponentInterfaceName<OMComponent>::value))
		{
			return static_cast<OMComponent*>(&m_objectModel);
		}
		return nullptr;
	}

private:
	MonoObjectModel m_objectModel;
};

InitFunction g_initFunction([] {
	ResourceManager::OnInitializeInstance.Connect(
		[](ResourceManager* manager) {
			manager->OnTick.Connect(
				[] {
					MonoEnsureThreadAttached();
					return true;
				},
				INT_MIN);
			return true;
		},
		0);
	InitializeHost();
});
}
}

using namespace ky::mono;

extern "C" KY_EXPORT Component* CreateComponent()
{
	return new MonoComponentInstance();
}

extern "C" KY_EXPORT void MonoEnsureThreadAttached()
{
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
	if (switched && !mono_domain_set(domain, false))
	{
		return;
	}
	MonoObject* raised = nullptr;
	mono_runtime_invoke(g_methods.tickGlobal, nullptr, nullptr, &raised);
	if (switched)
	{
		mono_domain_set(previous, true);
	}
}
