// The heartbeat's master resolver is a thread the heartbeat owns: it runs
// from the end of the configuration, and the quit stops and joins it without
// waiting out the pause between its passes.

#include "BareInstance.h"
#include "core/GameServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

int ThreadsNamed(const std::string& name)
{
	int count = 0;
	for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
	{
		std::ifstream comm(task.path() / "comm");
		std::string text;
		std::getline(comm, text);
		count += text == name ? 1 : 0;
	}
	return count;
}

TEST(HeartbeatResolver, RunsFromTheEndOfTheConfigurationUntilTheQuitJoinsIt)
{
	// Kept for the whole process: the server's loops may still run.
	static auto* instance = new ky::test::BareInstance();
	instance->AddRef();
	static auto* server = new ky::GameServer();
	server->AddRef();
	instance->SetComponent(fwRefContainer<ky::GameServer>(server));

	// Other servers of this process may have resolvers of their own.
	const int others = ThreadsNamed("svHeartbeat");
	instance->OnConfigurationDone();
	auto deadline = std::chrono::steady_clock::now() + 10s;
	while (ThreadsNamed("svHeartbeat") == others && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(10ms);
	}
	ASSERT_EQ(ThreadsNamed("svHeartbeat"), others + 1);

	auto asked = std::chrono::steady_clock::now();
	instance->OnQuitRequested("quitting");
	EXPECT_EQ(ThreadsNamed("svHeartbeat"), others) << "the quit returned before the resolver ended";
	EXPECT_LT(std::chrono::steady_clock::now() - asked, 30s) << "the resolver waited out its pause";
}
}
