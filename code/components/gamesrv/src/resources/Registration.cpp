// What the game server attaches to each server instance, in the instance's
// creation order: the system folder first, the resource manager at 0 (with
// the game server's other per-instance objects), the first scan of the
// resource folders at 50. The manager ticks in every main frame from then on.

#include "resources/ServerResources.h"

#include "core/GameServer.h"

#include "InitFunction.h"
#include "RelativeDevice.h"
#include "Utils.h"
#include "VFSManager.h"

#include <limits>

namespace
{
InitFunction attachToInstances([] {
	ky::ServerInstanceBase::OnServerCreate.Connect(
	    [](ky::ServerInstanceBase*) {
		    // ostra:/ holds the server's own script files, installed beside
		    // the executable.
		    vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(GetExecutableDirectory() + "ostra/")),
		               "ostra:/");
	    },
	    std::numeric_limits<int>::min());

	ky::ServerInstanceBase::OnServerCreate.Connect(
	    [](ky::ServerInstanceBase* instance) {
		    auto resources = MakeRef<ky::ServerResources>(instance);
		    instance->SetComponent(resources->GetManager());
		    instance->SetComponent(resources);
	    },
	    0);

	ky::ServerInstanceBase::OnServerCreate.Connect(
	    [](ky::ServerInstanceBase* instance) {
		    auto resources = instance->GetComponent<ky::ServerResources>();
		    auto server = instance->GetComponent<ky::GameServer>();
		    // The natives a resource's script calls find their server here.
		    resources->GetManager()->SetComponent(server);
		    resources->Scan();
		    server->OnTick.Connect([resources] { resources->Tick(); });
	    },
	    50);
});
}
