// The main mode's component. The launcher creates it with the joined
// command line; only then does this library run its init functions, so only
// the mode the launcher chose registers a ServerMain.

#include "InitFunction.h"
#include "ServerInstance.h"
#include "ServerMain.h"
#include "Utils.h"

namespace
{
class ServerComponentInstance final : public RunnableComponent, public Component
{
public:
	bool Initialize() override { return true; }

	void SetCommandLine(int, char**) override {}

	bool SetUserData(const std::string& commandLine) override
	{
		InitFunctionBase::RunAll();
		m_instance = MakeRef<ky::ServerInstance>();
		return m_instance->SetCommandLine(commandLine);
	}

	bool Shutdown() override { return true; }

	bool DoGameLoad(void*) override
	{
		FatalErrorAt("Component", 51, "ServerComponentInstance should not be loaded into a game instance.");
	}

	bool IsA(uint32_t typeHash) override { return typeHash == kRunnableHash; }

	void* As(uint32_t typeHash) override
	{
		return typeHash == kRunnableHash ? static_cast<RunnableComponent*>(this) : nullptr;
	}

	void Run() override { m_instance->Run(); }

private:
	static inline const uint32_t kRunnableHash = HashRageString(ComponentInterfaceName<RunnableComponent>::value);

	fwRefContainer<ky::ServerInstance> m_instance;
};

class MainModeServerMain final : public ServerMain
{
public:
	void Run(fwRefContainer<Component> component) override
	{
		auto* runnable = QueryComponentInterface<RunnableComponent>(component.GetRef());
		if (!runnable)
		{
			trace("ostra:server:main component does not implement RunnableComponent. Exiting.\n");
			return;
		}
		runnable->Run();
	}
};

MainModeServerMain g_serverMain;

InitFunction g_registerServerMain([] { Instance<ServerMain>::Set(&g_serverMain); });
}

extern "C" KY_EXPORT Component* CreateComponent()
{
	return new ServerComponentInstance();
}
