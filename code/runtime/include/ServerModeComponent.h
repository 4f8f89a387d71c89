#pragma once

// The component instance and ServerMain that every server-mode library
// (main, monitor, development kit) carries. A library describes its mode in
// one ServerModeRow and instantiates ServerModeComponent with it; the
// library's own init functions, ServerMain and CreateComponent then come from
// here. The header is compiled into each mode library, so InitFunctionBase's
// list and the trace channel are that library's own.

#include "Component.h"
#include "Error.h"
#include "InitFunction.h"
#include "ServerMain.h"
#include "Utils.h"

#include <string>

template<typename ModeInstance>
struct ServerModeRow
{
	// The component name in the library's manifest.
	const char* componentName;

	// Hands the joined command line to a freshly made instance; its result is
	// what Component::SetUserData returns.
	bool (*takeCommandLine)(ModeInstance& instance, const std::string& commandLine);

	// Whether the manifest lets the loader make an instance on its own.
	bool autoInstance;
};

template<typename ModeInstance, const ServerModeRow<ModeInstance>& Row>
class ServerModeComponent final : public RunnableComponent, public Component
{
public:
	// Init functions run only here, so only the mode the launcher chose
	// registers its ServerMain and natives.
	bool Initialize() override { return true; }

	void SetCommandLine(int, char**) override {}

	bool SetUserData(const std::string& commandLine) override
	{
		InitFunctionBase::RunAll();
		m_instance = MakeRef<ModeInstance>();
		return Row.takeCommandLine(*m_instance, commandLine);
	}

	bool Shutdown() override { return true; }

	bool DoGameLoad(void*) override
	{
		FatalErrorAt("ServerModeComponent", __LINE__, "ServerComponentInstance should not be loaded into a game instance.");
	}

	bool IsA(uint32_t typeHash) override { return typeHash == RunnableHash(); }

	void* As(uint32_t typeHash) override
	{
		return typeHash == RunnableHash() ? static_cast<RunnableComponent*>(this) : nullptr;
	}

	void Run() override { m_instance->Run(); }

	ModeInstance* GetModeInstance() { return m_instance.GetRef(); }

	static uint32_t RunnableHash() { return ky::HashName(ComponentInterfaceName<RunnableComponent>::value, ky::NameCase::FoldAscii); }

private:
	fwRefContainer<ModeInstance> m_instance;
};

template<typename ModeInstance, const ServerModeRow<ModeInstance>& Row>
class ServerModeMain final : public ServerMain
{
public:
	void Run(fwRefContainer<Component> component) override
	{
		// By the object's class, not by IsA: a component that merely claims
		// the interface must not be run.
		auto* runnable = dynamic_cast<RunnableComponent*>(component.GetRef());
		if (!runnable)
		{
			trace("%s component does not implement RunnableComponent. Exiting.\n", Row.componentName);
			return;
		}
		runnable->Run();
	}
};

// One per mode library, at namespace scope:
//   QUOVAN_SERVER_MODE(ky::MonitorInstance, g_monitorMode)
// where g_monitorMode is the library's ServerModeRow.
#define QUOVAN_SERVER_MODE(ModeInstance, row)                                                   \
	namespace                                                                                   \
	{                                                                                           \
	ServerModeMain<ModeInstance, row> g_serverModeMain;                                         \
	InitFunction g_registerServerModeMain([] { Instance<ServerMain>::Set(&g_serverModeMain); }); \
	}                                                                                           \
	extern "C" KY_EXPORT Component* CreateComponent() { return new ServerModeComponent<ModeInstance, row>(); }
