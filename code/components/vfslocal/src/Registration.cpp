// Publishes the server's mount table when the library's component is
// initialised; it lives until the process ends.

#include "VFSManagerServer.h"

#include "InitFunction.h"

static InitFunction initFunction([] {
	auto* manager = new vfs::ManagerServer();
	manager->AddRef();
	Instance<vfs::Manager>::Set(manager);
});
