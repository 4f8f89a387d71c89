/*
 * Runs a real voice server in process against streams held in memory. Connect hands the server a
 * FakeStream; Deliver feeds bytes into the read callback the server set on it, and what the server
 * writes piles up until TakeFrames cuts it into frames. Join plays a client's login over such a
 * stream, and ClientOf finds the server's object for it by name. The server is new for each
 * VoiceTest, but the settings, console variables and captured log lines are shared by the whole
 * process, so SetUp resets those that tests change.
 */
#include "VoiceTestSupport.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <algorithm>

namespace ky
{
namespace
{
// Filled by the print listener on any printing thread.
std::mutex g_logLock;
std::vector<std::string> g_logLines;
// Guarded by the lock, like the lines. While false, the listener drops what it is given, so output
// outside a capture does not pile up.
bool g_capturing = false;

class VoiceLibrary : public ::testing::Environment
{
public:
	void SetUp() override
	{
		TestVoiceSettings();
		// Installed once for the whole run; a VoiceLogCapture merely switches the collecting on
		// and off.
		CoreAddPrintListener([](std::string_view channel, const char* text) {
			std::lock_guard lock(g_logLock);
			if (g_capturing && channel == "voicesrv")
			{
				g_logLines.emplace_back(text);
			}
		});
	}
};

// The initialiser registers the environment before main runs the tests. GoogleTest owns the object
// and deletes it.
const auto* g_library = ::testing::AddGlobalTestEnvironment(new VoiceLibrary);
}

VoiceSettings& TestVoiceSettings()
{
	static VoiceSettings settings;
	return settings;
}

// The address must be one that FromString can parse, as the result is used unchecked.
FakeStream::FakeStream(const std::string& address) : m_address(*net::PeerAddress::FromString(address))
{
}

void FakeStream::Write(const std::vector<uint8_t>& data, net::TcpWriteCompletion&& onComplete)
{
	m_written.insert(m_written.end(), data.begin(), data.end());
	// Reports success at once, so the server never meets a slow or failed write here.
	if (onComplete)
	{
		onComplete(true);
	}
}

void FakeStream::Close()
{
	if (closed)
	{
		return;
	}
	// Set before the callback runs, so that a Close called from within it returns at the check
	// above.
	closed = true;
	RunCloseCallbackOnce();
	SetReadCallback({});
}

void FakeStream::Deliver(const std::vector<uint8_t>& bytes)
{
	// A copy of the callback. The server may close the stream while handling these bytes, and
	// Close then clears the stored one.
	if (auto callback = GetReadCallback())
	{
		callback(bytes);
	}
}

std::vector<Frame> FakeStream::TakeFrames()
{
	std::vector<Frame> frames;
	size_t offset = 0;
	// A header is two bytes of type and four of body length, high byte first.
	while (m_written.size() - offset >= kFrameHeaderSize)
	{
		uint32_t length = FrameBodyLength(m_written.data() + offset);
		Frame frame;
		frame.type = (int32_t(m_written[offset]) << 8) | m_written[offset + 1];
		frame.body.assign(reinterpret_cast<const char*>(m_written.data() + offset + kFrameHeaderSize), length);
		frames.push_back(frame);
		offset += kFrameHeaderSize + length;
	}
	// Only the frames taken are removed; a rest shorter than a header stays for the next call.
	m_written.erase(m_written.begin(), m_written.begin() + std::ptrdiff_t(offset));
	return frames;
}

std::vector<uint8_t> RawFrame(int32_t type, const std::string& body)
{
	// Type 1 with the body "abc" becomes 00 01 00 00 00 03 and then the three letters.
	std::vector<uint8_t> frame = {uint8_t(type >> 8),          uint8_t(type),
	                              uint8_t(body.size() >> 24), uint8_t(body.size() >> 16),
	                              uint8_t(body.size() >> 8),  uint8_t(body.size())};
	frame.insert(frame.end(), body.begin(), body.end());
	return frame;
}

std::vector<uint8_t> EncodeFrame(int32_t type, const google::protobuf::MessageLite& message)
{
	// The partial form does not insist on required fields, so a test may send an incomplete
	// message.
	return RawFrame(type, message.SerializePartialAsString());
}

std::vector<int32_t> TypesOf(const std::vector<Frame>& frames)
{
	std::vector<int32_t> types;
	for (const auto& frame : frames)
	{
		types.push_back(frame.type);
	}
	return types;
}

const Frame* FindFrame(const std::vector<Frame>& frames, int32_t type)
{
	auto it = std::find_if(frames.begin(), frames.end(), [type](const Frame& f) { return f.type == type; });
	// Points into the caller's vector. The frames must be kept in a variable if the result is to
	// be read; a temporary will do only for a null check.
	return it == frames.end() ? nullptr : &*it;
}

VoiceLogCapture::VoiceLogCapture()
{
	std::lock_guard lock(g_logLock);
	g_logLines.clear();
	// One capture at a time: a second one would clear the lines of the first, and its end would
	// stop both.
	g_capturing = true;
}

VoiceLogCapture::~VoiceLogCapture()
{
	std::lock_guard lock(g_logLock);
	g_capturing = false;
	g_logLines.clear();
}

std::vector<std::string> VoiceLogCapture::Lines()
{
	std::lock_guard lock(g_logLock);
	return g_logLines;
}

bool VoiceLogCapture::Contains(const std::string& text)
{
	// Lines takes the lock and returns a copy. Locking here as well would deadlock, since the
	// mutex is not recursive.
	auto lines = Lines();
	return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

void SetVoiceVariable(const std::string& name, const std::string& value)
{
	auto entry = console::GetDefaultContext()->GetVariableManager()->FindEntryRaw(name);
	// A failed ASSERT leaves only this function: the test is marked as failed but runs on.
	ASSERT_TRUE(entry) << name;
	ASSERT_TRUE(entry->SetValueString(value)) << name << " " << value;
}

TestInstance::TestInstance()
{
	fwRefContainer<console::Context> context;
	console::CreateContext(console::GetDefaultContext(), &context);
	SetComponent(context);
}

void VoiceTest::SetUp()
{
	// Comes first, so that the new server is not built on settings that still point to an earlier
	// test's instance.
	TestVoiceSettings().SetServerInstance(nullptr);
	m_server = std::make_unique<VoiceServer>(TestVoiceSettings());
	m_server->Prepare();
	SetVoiceVariable("mumble_logLevel", "0");
	SetVoiceVariable("mumble_adminPass", "");
	// Test clients mostly share one host, so the limit must leave room for several of them.
	SetVoiceVariable("mumble_maxClientsPerIP", "32");
}

void VoiceTest::TearDown()
{
	// Covers all streams made by Connect, also those a test has closed itself. With them gone the
	// server must hold no client and no per-host count, so a leak on any path fails the test that
	// took it.
	for (auto& stream : m_streams)
	{
		stream->Close();
	}
	m_streams.clear();
	EXPECT_EQ(Server().Clients().Count(), 0);
	EXPECT_TRUE(Server().ConnectionsPerHost().empty());
	m_server.reset();
}

fwRefContainer<FakeStream> VoiceTest::Connect(const std::string& address)
{
	auto stream = MakeRef<FakeStream>(address);
	// Kept here so that TearDown can close the stream even if the test ignores the result.
	m_streams.push_back(stream);
	m_server->OnConnection(fwRefContainer<net::TcpServerStream>(stream.GetRef()));
	return stream;
}

void VoiceTest::Send(const fwRefContainer<FakeStream>& stream, int32_t type, const google::protobuf::MessageLite& message)
{
	stream->Deliver(EncodeFrame(type, message));
}

fwRefContainer<FakeStream> VoiceTest::Join(const std::string& name, const std::vector<std::string>& tokens,
                                           const std::string& address)
{
	auto stream = Connect(address);
	MumbleProto::Version version;
	// One byte each for minor and patch, so this is 1.3.0.
	version.set_version(0x10300);
	Send(stream, kMsgVersion, version);
	MumbleProto::Authenticate auth;
	auth.set_username(name);
	auth.set_opus(true);
	for (const auto& token : tokens)
	{
		auth.add_tokens(token);
	}
	Send(stream, kMsgAuthenticate, auth);
	// Drops the login replies, so a test sees only what comes later. What this join sent to
	// clients already there stays in their streams.
	stream->TakeFrames();
	return stream;
}

VoiceClient* VoiceTest::ClientOf(const std::string& name)
{
	for (auto* client : Server().Clients().List())
	{
		// The first match wins if a name is used twice. Without a match the result is null, and
		// most tests use it unchecked, so the name must be that of a joined client.
		if (client->username == name)
		{
			return client;
		}
	}
	return nullptr;
}
}
