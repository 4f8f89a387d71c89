// The editor link over a real abstract socket: the test plays the editor,
// listening while the connection connects; frames queued before the
// connect arrive first and in order, requests reach their handler on the
// main loop, every malformed packet reaches OnBadPacket and is skipped, and
// every channel failure reaches OnError.

#include "FakeEditor.h"
#include "IpcConnection.h"
#include "UvLoopManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kydk;
using kydk::test::FakeEditor;
using namespace std::chrono_literals;

namespace
{
std::string UniqueName()
{
	static int counter = 0;
	return "quovan-ipc-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Texts seen by OnError and by the handlers, awaited with a deadline.
struct Seen
{
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<std::string> texts;

	void Add(std::string text)
	{
		std::lock_guard lock(mutex);
		texts.push_back(std::move(text));
		changed.notify_all();
	}

	bool WaitFor(size_t count)
	{
		std::unique_lock lock(mutex);
		return changed.wait_for(lock, 5s, [&] { return texts.size() >= count; });
	}
};

// The loops keep the connection after the test, and its failure when the
// editor closes comes later still: the handlers share what they record.
// A started link holds itself for the process, as the mode's registry holds
// the server's; the list keeps the tests' links reachable the same way.
fwRefContainer<IpcConnection> MakeConnection(const std::string& name, const std::shared_ptr<Seen>& seen)
{
	static auto* links = new std::vector<fwRefContainer<IpcConnection>>();
	fwRefContainer<IpcConnection> connection(new IpcConnection(name));
	links->push_back(connection);
	connection->OnError.Connect([seen](const std::string& text) { seen->Add("error: " + text); });
	connection->OnBadPacket.Connect([seen](const std::string& text) { seen->Add("bad packet: " + text); });
	connection->AddMethodHandler("echo", [seen](const nlohmann::json& payload, uint32_t id,
	                                             const fwRefContainer<IpcConnection>& link) {
		seen->Add("echo on svMain: " + std::to_string(Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain")->IsCurrentThread()));
		link->Reply(id, payload);
	});
	connection->AddEventHandler("note", [seen](const nlohmann::json& payload, const fwRefContainer<IpcConnection>&) {
		seen->Add("note " + payload.dump());
	});
	return connection;
}
}

TEST(IpcConnection, FramesSentBeforeTheConnectLeaveFirstInOrder)
{
	auto name = UniqueName();
	FakeEditor editor(name);
	auto seen = std::make_shared<Seen>();
	auto connection = MakeConnection(name, seen);
	connection->SendEvent("stdout", "first\n");
	connection->SendEvent("stdout", "second\n");
	connection->Start();
	connection->SendEvent("stdout", "third\n");
	ASSERT_TRUE(editor.Accept());
	EXPECT_EQ(editor.ReadFrame(), R"([3,"stdout","first\n"])");
	EXPECT_EQ(editor.ReadFrame(), R"([3,"stdout","second\n"])");
	EXPECT_EQ(editor.ReadFrame(), R"([3,"stdout","third\n"])");
}

TEST(IpcConnection, RequestsAndEventsRunOnTheMainLoopAndBadPacketsAreReportedAndSkipped)
{
	auto name = UniqueName();
	FakeEditor editor(name);
	auto seen = std::make_shared<Seen>();
	auto connection = MakeConnection(name, seen);
	connection->Start();
	ASSERT_TRUE(editor.Accept());
	const std::pair<const char*, const char*> badPackets[] = {
	    {R"({"not":"an array"})", "Invalid IPC JSON packet, expected array"},
	    {"not json", "Invalid IPC JSON packet, the text is not JSON"},
	    {"", "Invalid IPC JSON packet, the frame is empty"},
	    {"{}", "Invalid IPC JSON packet, expected array"},
	    {"[]", "Invalid IPC JSON packet, the array is empty"},
	    {R"(["0","echo",1,null])", "Invalid IPC JSON packet, the type code is not a number"},
	    {R"([0,"echo",-1,null])", "Invalid IPC JSON RPC packet, the request id is not an unsigned 32-bit number"},
	    {R"([0,"echo","7",null])", "Invalid IPC JSON RPC packet, the request id is not an unsigned 32-bit number"},
	    {R"([0,"echo",4294967296,null])", "Invalid IPC JSON RPC packet, the request id is not an unsigned 32-bit number"},
	    {R"([0,7,1,null])", "Invalid IPC JSON RPC packet, the method name is not a string"},
	    {R"([0,"echo",1])", "Invalid IPC JSON RPC packet array length, expected 4"},
	    {R"([3,"note"])", "Invalid IPC event JSON packet array length, expected 3"},
	};
	std::vector<std::string> expected;
	for (const auto& [text, error] : badPackets)
	{
		editor.WriteFrame(text);
		expected.push_back(std::string("bad packet: ") + error);
	}
	// Every bad packet costs that packet only: the next frames are served.
	editor.WriteFrame(R"([0,"missing",1,null])");
	editor.WriteFrame(R"([0,"echo",4294967295,"h\u00e9"])");
	editor.WriteFrame(R"([3,"note",[1,2]])");
	EXPECT_EQ(editor.ReadFrame(), "[1,4294967295,\"h\xC3\xA9\"]") << "no reply for the missing method";
	expected.push_back("echo on svMain: 1");
	expected.push_back("note [1,2]");
	ASSERT_TRUE(seen->WaitFor(expected.size()));
	EXPECT_EQ(seen->texts, expected);
}

TEST(IpcConnection, ChannelFailuresReachOnError)
{
	struct Case
	{
		const char* name;
		bool listen;
		bool closeAfterAccept;
		const char* error;
	};
	const Case cases[] = {
	    {"no editor listening", false, false, "error: IPC channel error: connection refused"},
	    {"the editor goes away", true, true, "error: IPC channel has been closed remotely"},
	};
	for (const auto& c : cases)
	{
		auto name = UniqueName();
		std::optional<FakeEditor> editor;
		if (c.listen)
		{
			editor.emplace(name);
		}
		auto seen = std::make_shared<Seen>();
		auto connection = MakeConnection(name, seen);
		connection->Start();
		if (c.closeAfterAccept)
		{
			ASSERT_TRUE(editor->Accept()) << c.name;
			editor->CloseStream();
		}
		ASSERT_TRUE(seen->WaitFor(1)) << c.name;
		EXPECT_EQ(seen->texts.front(), c.error) << c.name;
	}
}
