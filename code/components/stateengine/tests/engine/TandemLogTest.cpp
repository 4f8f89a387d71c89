// The tandem log's file after a requested stop: the server ends with _exit,
// which runs no exit hook, so nothing may still wait in the writer's queue.

#include "StateTestSupport.h"

#include "stateengine/src/core/TandemLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{
TEST(TandemLog, EveryLineLoggedBeforeAStopIsInTheFileOnceTheStopIsAnnounced)
{
	const std::string name = "quovan-tandem-" + std::to_string(getpid()) + ".log";
	const auto path = std::filesystem::temp_directory_path() / name;
	auto* instance = new state_test::TestInstance();
	instance->AddRef();
	instance->Create();
	instance->OnConfigurationDone();
	// Named once the engine has taken the instance's folder, as a setting
	// typed later is.
	ky::SetTandemLogFile(name);
	ASSERT_TRUE(ky::IsTandemLogOn());

	// A long first line keeps the writer busy while the rest queue behind it.
	const std::string longLine(32 << 20, 'x');
	ky::TraceTandem("%s\n", longLine);
	// Each line is preceded by "[% 10d] ", the millisecond clock.
	constexpr size_t kPrefix = 13;
	size_t expected = kPrefix + longLine.size() + 1;
	for (int i = 1; i < 100; ++i)
	{
		ky::TraceTandem("line %d\n", i);
		expected += kPrefix + ("line " + std::to_string(i) + "\n").size();
	}
	instance->OnQuitRequested("Quit command executed.");
	// Measured before anything else runs: reading the file would give a
	// writer still at work the time to finish.
	EXPECT_EQ(std::filesystem::file_size(path), expected);

	// Logged after the stop: written by the logger itself, at once.
	ky::TraceTandem("after\n");
	std::ifstream again(path);
	std::string text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
	EXPECT_TRUE(text.ends_with("] after\n")) << text.substr(text.size() > 40 ? text.size() - 40 : 0);

	ky::SetTandemLogFile("");
	instance->Release();
	std::filesystem::remove(path);
}
}
