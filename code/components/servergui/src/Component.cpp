// The server GUI's start: on a machine with a display, every server instance
// gets a ServerGui; without one there is no `svgui` and no `svgui_disable`.

#include "ServerGui.h"

#include "InitFunction.h"
#include "ServerInstanceBase.h"

#include <cstdlib>

namespace
{
bool HasDisplay()
{
	return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

InitFunction g_attachServerGui([] {
	if (!HasDisplay())
	{
		return;
	}
	ky::ServerInstanceBase::OnServerCreate.Connect([](ky::ServerInstanceBase* instance) {
		// Storing it attaches it to the instance.
		instance->SetComponent(MakeRef<ky::ServerGui>());
		return true;
	});
});
}
