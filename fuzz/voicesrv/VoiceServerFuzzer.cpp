// The voice server as up to three clients drive it: its TCP framing, every
// message type it reads (with any body), and voice datagrams, which reach
// the relay only through the crypt layer. The input is a script of steps:
//   bytes     any bytes on a client's stream;
//   frame     a frame of any type with any body;
//   join      a Version and an Authenticate, so the later steps reach the
//             states of an authenticated client;
//   close     the client's stream closes (the next step reconnects it);
//   key       the client's crypt state and the fuzzer's sender for it take
//             a fixed key and nonce, so sealed datagrams are reproducible;
//   voice     a datagram sealed by that sender, from the client's host;
//   again     the last sealed datagram once more (a replay);
//   datagram  any bytes as a datagram from the client's host;
//   age       the client's last good datagram and resync request lie long
//             ago, so a datagram that fails asks for a resync.
// Besides memory safety:
//   - every frame the server writes has a body within the frame limit that
//     the server's own reader takes back as its type;
//   - a replayed datagram never opens twice, and one sealed in order after
//     the last that opened always opens;
//   - a client is asked to resynchronise at most once per aging;
//   - once every stream has closed, no client and no per-address count is
//     left.

#include "FuzzScript.h"
#include "VoiceTestSupport.h"

#include "core/UdpInterceptor.h"
#include "VoiceCrypt.h"
#include "VoiceUdp.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"

namespace
{
using namespace ky;
using fuzz::Script;
constexpr size_t kClients = 3;
constexpr size_t kMaxSteps = 64;

std::string TcpAddress(size_t index)
{
	return "127.0.0." + std::to_string(1 + index) + ":" + std::to_string(50000 + index);
}

std::string UdpAddress(size_t index)
{
	return "127.0.0." + std::to_string(1 + index) + ":" + std::to_string(60000 + index);
}

void FixedKey(VoiceCryptState& state)
{
	for (size_t i = 0; i < state.key.size(); ++i)
	{
		state.key[i] = uint8_t(0x40 + i);
	}
	mbedtls_aes_setkey_enc(&state.encryptKey, state.key.data(), 128);
	mbedtls_aes_setkey_dec(&state.decryptKey, state.key.data(), 128);
	state.valid = true;
}

struct Client
{
	fwRefContainer<FakeStream> stream;
	std::unique_ptr<VoiceCryptState> sender;
	std::vector<uint8_t> lastSealed;
	bool lastOpened = false;
	// Resync requests the client may still be sent.
	int resyncAllowance = 0;
};

class Harness
{
public:
	Harness()
	{
		m_server.Prepare();
		m_interceptor = MakeRef<ky::UdpInterceptor>();
		m_interceptor->SetSendFunction([](const net::PeerAddress&, std::string_view bytes) {
			Check(bytes.size() <= kMaxVoiceDatagram + kVoiceCryptOverhead);
		});
	}

	~Harness()
	{
		for (Client& client : m_clients)
		{
			if (client.stream.GetRef())
			{
				client.stream->Close();
				TakeFrames(client);
			}
		}
		Check(m_server.Clients().Count() == 0);
		Check(m_server.ConnectionsPerHost().empty());
	}

	void Step(Script& script)
	{
		uint8_t op = script.Byte();
		size_t index = (op >> 4) % kClients;
		Client& client = m_clients[index];
		if (!client.stream.GetRef() || client.stream->closed)
		{
			client.sender.reset();
			client.lastSealed.clear();
			client.lastOpened = false;
			client.resyncAllowance = 0;
			client.stream = MakeRef<FakeStream>(TcpAddress(index));
			m_server.OnConnection(fwRefContainer<net::TcpServerStream>(client.stream.GetRef()));
		}
		switch (op % 10)
		{
		case 0:
		{
			std::string bytes = script.Text(script.Word() % 9000);
			client.stream->Deliver(std::vector<uint8_t>(bytes.begin(), bytes.end()));
			break;
		}
		case 1:
		{
			int32_t type = script.Byte() % 27;
			std::string body = script.Text(script.Word() % 600);
			client.stream->Deliver(RawFrame(type, body));
			break;
		}
		case 2:
			Join(client, index, script);
			break;
		case 3:
			client.stream->Close();
			break;
		case 4:
			Key(client);
			break;
		case 5:
			Voice(client, index, script);
			break;
		case 6:
			if (!client.lastSealed.empty())
			{
				bool opened = Offer(client, index, client.lastSealed);
				Check(!(opened && client.lastOpened));
				client.lastOpened = client.lastOpened || opened;
			}
			break;
		case 7:
		{
			std::string bytes = script.Text(script.Word() % 1200);
			Offer(client, index, std::vector<uint8_t>(bytes.begin(), bytes.end()));
			break;
		}
		case 8:
			if (VoiceClient* voice = VoiceClientOf(client))
			{
				std::lock_guard lock(m_server.StateLock());
				voice->crypt.lastGood = 0;
				voice->crypt.lastRequest = 0;
				client.resyncAllowance = 1;
			}
			break;
		default:
			break;
		}
		TakeFrames(client);
	}

private:
	VoiceClient* VoiceClientOf(const Client& client)
	{
		for (VoiceClient* voice : m_server.Clients().List())
		{
			if (voice->stream.GetRef() == client.stream.GetRef())
			{
				return voice;
			}
		}
		return nullptr;
	}

	void Join(Client& client, size_t index, Script& script)
	{
		MumbleProto::Version version;
		version.set_version(0x10204);
		version.set_os("Linux");
		client.stream->Deliver(EncodeFrame(kMsgVersion, version));
		MumbleProto::Authenticate authenticate;
		authenticate.set_username("user" + std::to_string(index));
		authenticate.set_opus(script.Byte() & 1);
		if (script.Byte() & 1)
		{
			authenticate.add_tokens(script.Text(script.Byte() % 40));
		}
		client.stream->Deliver(EncodeFrame(kMsgAuthenticate, authenticate));
	}

	void Key(Client& client)
	{
		VoiceClient* voice = VoiceClientOf(client);
		if (!voice)
		{
			return;
		}
		std::lock_guard lock(m_server.StateLock());
		client.sender = std::make_unique<VoiceCryptState>();
		client.sender->Reset();
		FixedKey(*client.sender);
		FixedKey(voice->crypt);
		client.sender->encryptNonce = {0x10, 0x07};
		voice->crypt.StartDecryptNonce(client.sender->encryptNonce);
		client.lastSealed.clear();
	}

	void Voice(Client& client, size_t index, Script& script)
	{
		if (!client.sender)
		{
			return;
		}
		// Skipping nonces stands for datagrams lost on the way.
		uint8_t skip = script.Byte();
		std::string plain = script.Text(1 + script.Word() % 1000);
		std::vector<uint8_t> packet(plain.size() + kVoiceCryptOverhead);
		bool inOrder = (skip & 0x80) == 0 && client.lastOpened;
		for (int i = 0; i < (skip & 0x80 ? skip & 0x1F : 0); ++i)
		{
			client.sender->Encrypt(reinterpret_cast<const uint8_t*>(plain.data()), packet.data(), plain.size());
		}
		client.sender->Encrypt(reinterpret_cast<const uint8_t*>(plain.data()), packet.data(), plain.size());
		bool opened = Offer(client, index, packet);
		// The voice socket takes datagrams of up to kMaxVoiceDatagram bytes whole.
		if (inOrder && packet.size() <= kMaxVoiceDatagram && VoiceClientOf(client))
		{
			Check(opened);
		}
		client.lastSealed = packet;
		client.lastOpened = opened;
	}

	bool Offer(Client& client, size_t index, const std::vector<uint8_t>& datagram)
	{
		VoiceClient* voice = VoiceClientOf(client);
		uint32_t goodBefore = 0;
		if (voice)
		{
			std::lock_guard lock(m_server.StateLock());
			goodBefore = voice->crypt.good;
		}
		TakeFrames(client);
		bool taken = false;
		Check(m_server.Udp().OnPacket(m_interceptor.GetRef(), *net::PeerAddress::FromString(UdpAddress(index)), datagram.data(),
		                        datagram.size(), std::chrono::milliseconds(0), &taken));
		// What the server writes now answers the datagram: a CryptSetup is
		// a resync request.
		for (const Frame& frame : TakeFrames(client))
		{
			MumbleProto::CryptSetup setup;
			if (frame.type == kMsgCryptSetup && setup.ParseFromString(frame.body) && !setup.has_key())
			{
				Check(client.resyncAllowance-- > 0);
			}
		}
		voice = VoiceClientOf(client);
		std::lock_guard lock(m_server.StateLock());
		return voice && voice->crypt.good > goodBefore;
	}

	std::vector<Frame> TakeFrames(Client& client)
	{
		std::vector<Frame> frames = client.stream->TakeFrames();
		for (const Frame& frame : frames)
		{
			Check(frame.body.size() <= kMaxBodySize);
			// A CryptSetup with a key (the greeting's) replaces the fixed
			// one: the sender must take the key again.
			if (frame.type == kMsgCryptSetup)
			{
				MumbleProto::CryptSetup setup;
				Check(setup.ParseFromString(frame.body));
				if (setup.has_key())
				{
					client.sender.reset();
					client.lastSealed.clear();
					client.lastOpened = false;
				}
			}
			// ServerConfig is the one type the reader refuses, since no
			// client sends it.
			if (frame.type == kMsgServerConfig)
			{
				MumbleProto::ServerConfig config;
				Check(config.ParseFromString(frame.body));
				continue;
			}
			std::vector<uint8_t> bytes = RawFrame(frame.type, frame.body);
			VoiceMessage* message = ReadMessageFrame(bytes.data(), bytes.size());
			if (message == nullptr)
			{
				std::fprintf(stderr, "the server wrote a frame of type %d it cannot read back\n", frame.type);
			}
			Check(message != nullptr);
			ReleaseMessage(message);
		}
		return frames;
	}

	VoiceServer m_server{TestVoiceSettings()};
	std::array<Client, kClients> m_clients;
	fwRefContainer<ky::UdpInterceptor> m_interceptor;
};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	ky::TestVoiceSettings().SetServerInstance(nullptr);
	ky::SetVoiceVariable("mumble_logLevel", "0");
	ky::SetVoiceVariable("mumble_adminPass", "");
	ky::SetVoiceVariable("mumble_maxClientsPerIP", "32");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Script script(data, size);
	Harness harness;
	for (size_t step = 0; step < kMaxSteps && !script.Done(); ++step)
	{
		harness.Step(script);
	}
	return 0;
}
