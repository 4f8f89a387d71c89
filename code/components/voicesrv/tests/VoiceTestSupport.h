#pragma once

// In-process voice clients: fake streams that record what the server writes
// and close the way the port multiplexer's streams do (the close callback
// runs at once, on the closing thread), and a fixture that gives each test a
// voice server of its own.

#include "VoiceMessage.h"
#include "VoiceServer.h"
#include "VoiceSettings.h"

#include "ServerInstanceBase.h"
#include "TcpServer.h"
#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <fmt/printf.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ky
{

struct Frame
{
	int32_t type;
	std::string body;

	template<typename T>
	T As() const
	{
		T message;
		EXPECT_TRUE(message.ParseFromString(body)) << "frame type " << type;
		return message;
	}
};

class FakeStream : public net::TcpServerStream
{
public:
	explicit FakeStream(const std::string& address = "127.0.0.1:50000");

	net::PeerAddress GetPeerAddress() override { return m_address; }
	void Write(const std::vector<uint8_t>& data, net::TcpWriteCompletion&& onComplete) override;
	void Close() override;
	void StartConnectionTimeout(uint64_t) override {}

	// Runs the read callback as the TCP layer would.
	void Deliver(const std::vector<uint8_t>& bytes);
	bool HasReadCallback() { return bool(GetReadCallback()); }

	// Frames written since the last call.
	std::vector<Frame> TakeFrames();

	bool closed = false;

private:
	net::PeerAddress m_address;
	std::vector<uint8_t> m_written;
};

std::vector<uint8_t> EncodeFrame(int32_t type, const google::protobuf::MessageLite& message);
std::vector<uint8_t> RawFrame(int32_t type, const std::string& body);

std::vector<int32_t> TypesOf(const std::vector<Frame>& frames);
const Frame* FindFrame(const std::vector<Frame>& frames, int32_t type);

// The voicesrv lines printed while it lives.
class VoiceLogCapture
{
public:
	VoiceLogCapture();
	~VoiceLogCapture();
	std::vector<std::string> Lines();
	bool Contains(const std::string& text);
};

void SetVoiceVariable(const std::string& name, const std::string& value);

// The settings of the test process, made once like the component's.
VoiceSettings& TestVoiceSettings();

class TestInstance : public ky::ServerInstanceBase
{
public:
	TestInstance();
	const std::string& GetRootPath() override { return m_root; }

private:
	std::string m_root = "/";
};

class VoiceTest : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	fwRefContainer<FakeStream> Connect(const std::string& address = "127.0.0.1:50000");
	void Send(const fwRefContainer<FakeStream>& stream, int32_t type, const google::protobuf::MessageLite& message);
	// Version and Authenticate; the greeting is taken from the stream.
	fwRefContainer<FakeStream> Join(const std::string& name, const std::vector<std::string>& tokens = {},
	                                const std::string& address = "127.0.0.1:50000");
	VoiceClient* ClientOf(const std::string& name);

	VoiceServer& Server() { return *m_server; }

	std::unique_ptr<VoiceServer> m_server;
	std::vector<fwRefContainer<FakeStream>> m_streams;
};
}
