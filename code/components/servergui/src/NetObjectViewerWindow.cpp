// The "Network Object Viewer" tool window: the entity table rebuilt from the
// instance's entity state when more than 500 ms passed since the last
// refresh, drawn every frame while the window is shown.

#include "NetObjectViewer.h"
#include "ServerGuiWindow.h"

#include "ServerClock.h"
#include "core/ServerGameStatePublic.h"
#include "ServerInstanceBase.h"

namespace ky
{
namespace
{
constexpr int64_t kRefreshMs = 500;

// GUI thread only.
NetObjectTable g_objects;
int64_t g_lastRefresh = -1;

void DrawNetObjectViewer(ServerInstanceBase* instance)
{
	int64_t now = msec().count();
	if (g_lastRefresh < 0)
	{
		g_lastRefresh = now;
	}
	else if (now - g_lastRefresh > kRefreshMs)
	{
		fwRefContainer<ServerGameStatePublic> gameState = instance->GetComponent<ServerGameStatePublic>();
		g_objects.Clear();
		gameState->ForAllEntities([](sync::Entity* entity) { g_objects.Add(entity); });
		g_lastRefresh = now;
	}
	g_objects.Draw();
}

ServerGuiWindow g_netObjectViewerWindow("netobjviewer", "Network Object Viewer", 0, &DrawNetObjectViewer);
}
}
