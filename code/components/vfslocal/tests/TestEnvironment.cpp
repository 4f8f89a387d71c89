// Registers the server's mount table once for the whole test program, as the
// library's init function does when the component loader starts it.

#include "VFSManagerServer.h"

#include <gtest/gtest.h>

namespace
{
class ManagerEnvironment : public testing::Environment
{
public:
	void SetUp() override
	{
		auto* manager = new vfs::ManagerServer();
		manager->AddRef();
		Instance<vfs::Manager>::Set(manager);
	}
};

const auto* registered = testing::AddGlobalTestEnvironment(new ManagerEnvironment());
}
