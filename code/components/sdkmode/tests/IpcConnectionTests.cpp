// The editor link over a real abstract socket: the test plays the editor,
// listening while the connection connects; frames queued before the
// connect arrive first and in order, requests reach their handler on the
// main loop, and every channel failure reaches OnError.

#include "IpcConnection.h"
#include "UvLoopManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kydk;
using namespace std::chrono_literals;

namespace
{
std::string UniqueName()
{
	static int counter = 0;
	return "quovan-ipc-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// The editor's side: a listening abstract socket and, once accepted, the
// stream; reads and writes whole frames with deadlines.
class FakeEditor
{
public:
	explicit FakeEditor(const std::string& name)
	{
		m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_un address{};
		address.sun_family = AF_UNIX;
		std::memcpy(address.sun_path + 1, name.data(), name.size());
		auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
		EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
		EXPECT_EQ(listen(m_listener, 1), 0);
	}

	~FakeEditor()
	{
		CloseStream();
		close(m_listener);
	}

	bool Accept()
	{
		pollfd p{m_listener, POLLIN, 0};
		if (poll(&p, 1, 5000) != 1)
		{
			return false;
		}
		m_stream = accept(m_listener, nullptr, nullptr);
		return m_stream >= 0;
	}

	void CloseStream()
	{
		if (m_stream >= 0)
		{
			close(m_stream);
			m_stream = -1;
		}
	}

	void Write(std::string_view bytes) { ASSERT_EQ(write(m_stream, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

	void WriteFrame(std::string_view text)
	{
		std::string frame;
		for (int i = 0; i < 4; ++i)
		{
			frame.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xFF));
		}
		Write(frame.append(text));
	}

	// The next frame's text, or "<timeout>".
	std::string ReadFrame()
	{
		std::string header = ReadExactly(4);
		if (header.size() < 4)
		{
			return "<timeout>";
		}
		uint32_t length = 0;
		for (int i = 0; i < 4; ++i)
		{
			length |= uint32_t(static_cast<unsigned char>(header[i])) << (8 * i);
		}
		return ReadExactly(length);
	}

private:
	std::string ReadExactly(size_t count)
	{
		std::string bytes;
		auto deadline = std::chrono::steady_clock::now() + 5s;
		while (bytes.size() < count && std::chrono::steady_clock::now() < deadline)
		{
			pollfd p{m_stream, POLLIN, 0};
			if (poll(&p, 1, 100) != 1)
			{
				continue;
			}
			char buffer[4096];
			ssize_t got = read(m_stream, buffer, std::min(sizeof(buffer), count - bytes.size()));
			if (got <= 0)
			{
				break;
			}
			bytes.append(buffer, static_cast<size_t>(got));
		}
		return bytes;
	}

	int m_listener = -1;
	int m_stream = -1;
};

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
fwRefContainer<IpcConnection> MakeConnection(const std::string& name, const std::shared_ptr<Seen>& seen)
{
	fwRefContainer<IpcConnection> connection(new IpcConnection(name));
	connection->OnError.Connect([seen](const std::string& text) { seen->Add("error: " + text); });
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

TEST(IpcConnection, RequestsAndEventsRunOnTheMainLoopAndBadFramesAreSkipped)
{
	auto name = UniqueName();
	FakeEditor editor(name);
	auto seen = std::make_shared<Seen>();
	auto connection = MakeConnection(name, seen);
	connection->Start();
	ASSERT_TRUE(editor.Accept());
	editor.WriteFrame(R"({"not":"an array"})");
	editor.WriteFrame(R"([0,"missing",1,null])");
	editor.WriteFrame(R"([0,"echo",4294967295,"h\u00e9"])");
	editor.WriteFrame(R"([3,"note",[1,2]])");
	EXPECT_EQ(editor.ReadFrame(), "[1,4294967295,\"h\xC3\xA9\"]") << "no reply for the missing method";
	ASSERT_TRUE(seen->WaitFor(3));
	EXPECT_EQ(seen->texts, (std::vector<std::string>{"error: Invalid IPC JSON packet, expected array", "echo on svMain: 1",
	                                                 "note [1,2]"}));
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
