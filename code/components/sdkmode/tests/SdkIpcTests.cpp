// The editor link's behaviour over a real socket with a real console and
// resource manager: output printed before the link exists arrives first,
// start-up waits for "initDone", "cmd" runs a command, "cmdlist" and the
// resource methods answer, resource starts are reported, malformed packets
// are reported and skipped, and a closed editor asks the server to quit.

#include "FakeEditor.h"
#include "OutputForwarding.h"
#include "SdkIpc.h"
#include "TestSupport.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"

#include <gtest/gtest.h>

#include <future>

using namespace kydk;
using nlohmann::json;

namespace
{
class TestInstance : public ky::ServerInstanceBase
{
public:
	const std::string& GetRootPath() override { return m_root; }

private:
	std::string m_root = "/";
};

struct LinkWorld
{
	fwRefContainer<TestInstance> instance{new TestInstance};
	fwRefContainer<console::Context> context;
	fwRefContainer<ky::ResourceManager> manager = ky::test::MakeManager();
	std::string pipeId = "sdkipc-test-" + std::to_string(getpid());
	test::FakeEditor editor{kSocketNamePrefix + pipeId};
	std::promise<std::string> quitReason;
	std::promise<std::string> ran;
	std::unique_ptr<ConsoleCommand> quit;
	std::unique_ptr<ConsoleCommand> ping;

	LinkWorld()
	{
		console::CreateContext(nullptr, &context);
		instance->SetComponent(context);
		instance->SetComponent(manager);
		quit = std::make_unique<ConsoleCommand>(context, "quit", [this](const std::string& reason) { quitReason.set_value(reason); });
		ping = std::make_unique<ConsoleCommand>(context, "editor_ping", [this](const std::string& text) { ran.set_value(text); });
	}

	// The next frame that is not a "stdout" event.
	json NextNonOutput()
	{
		for (int i = 0; i < 200; ++i)
		{
			std::string text = editor.ReadFrame();
			if (text == "<timeout>")
			{
				return "<timeout>";
			}
			json packet = json::parse(text);
			if (!(packet[0] == 3 && packet[1] == "stdout"))
			{
				return packet;
			}
		}
		return "<too much output>";
	}
};
}

TEST(SdkIpc, DrivesTheServerLikeAnEditorWould)
{
	LinkWorld world;
	OutputForwarding::Get().Print("sdkmode", "Running in KyDK mode\n");
	fwRefContainer<SdkIpc> link(new SdkIpc(fwRefContainer<ky::ServerInstanceBase>(world.instance.GetRef()), world.pipeId));
	// As in the mode: the link's handlers refer to it until the process ends.
	link->AddRef();
	ASSERT_TRUE(world.editor.Accept());
	EXPECT_EQ(world.editor.ReadFrame(), R"([3,"stdout",["sdkmode","Running in KyDK mode\n"]])");

	auto waiting = std::async(std::launch::async, [&] { link->WaitForInitDone(); });
	EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
	world.editor.WriteFrame(R"([3,"initDone",null])");
	EXPECT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
	link->SendStarted();
	EXPECT_EQ(world.NextNonOutput(), json::parse(R"([3,"started",null])"));

	world.editor.WriteFrame(R"([3,"cmd","editor_ping hello"])");
	auto ran = world.ran.get_future();
	ASSERT_EQ(ran.wait_for(std::chrono::seconds(5)), std::future_status::ready);
	EXPECT_EQ(ran.get(), "hello");

	// Packets the editor got wrong are reported and skipped; the link goes on.
	auto reason = world.quitReason.get_future();
	for (const char* bad : {"not json", "", "{}", "[]", R"([0,"cmdlist",-3,null])"})
	{
		world.editor.WriteFrame(bad);
	}
	world.editor.WriteFrame(R"([0,"cmdlist",7,null])");
	json list = world.NextNonOutput();
	EXPECT_EQ(reason.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the server was asked to quit";
	ASSERT_EQ(list[0], 1);
	EXPECT_EQ(list[1], 7);
	EXPECT_NE(list[2].dump().find(R"({"name":"editor_ping","type":"cmd"})"), std::string::npos);

	auto late = ky::test::AddLoadedResource(world.manager.GetRef(), "late");
	world.editor.WriteFrame(R"([0,"start",8,"late"])");
	EXPECT_EQ(world.NextNonOutput(), json::parse(R"([3,"resource-start","late"])"));
	EXPECT_EQ(world.NextNonOutput(), json::parse(R"([1,8,true])"));
	world.editor.WriteFrame(R"([0,"stop",9,"nobody"])");
	EXPECT_EQ(world.NextNonOutput(), json::parse(R"([2,9,"resource is not loaded"])"));

	world.editor.CloseStream();
	ASSERT_EQ(reason.wait_for(std::chrono::seconds(5)), std::future_status::ready);
	EXPECT_EQ(reason.get(), "SdkIpc error");
}
