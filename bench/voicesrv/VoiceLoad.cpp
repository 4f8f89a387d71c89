// The voice relay bench's load: N Mumble clients on loopback, spread over
// threads that each run a libuv loop of their own. Each client joins over
// TLS (Botan), takes its key from CryptSetup, binds its UDP address with a
// ping, and then, once every client has joined, sends an Opus frame every
// FRAME_MS milliseconds (20 unless given; Mumble clients send 10 to 60 ms
// of audio a packet), 60 bytes, the first eight the send time, over UDP for
// the given seconds,
// sealed with the server's own OCB2. Every copy a client receives is opened
// and its relay latency recorded, so the figure is the server's.
//
//   voicesrv_load PORT CLIENTS SECONDS THREADS [FRAME_MS]
//
// Prints "talking" when the frames start, then
// "received R failed F p50 MS p99 MS" half a second after they stop.

#include "PacketDataStream.h"
#include "VoiceCrypt.h"
#include "VoiceMessage.h"

#include <botan/auto_rng.h>
#include <botan/credentials_manager.h>
#include <botan/tls_callbacks.h>
#include <botan/tls_client.h>
#include <botan/tls_policy.h>
#include <botan/tls_session_manager.h>

#include <uv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ky::CryptBlock;
using ky::PacketDataStream;
using ky::VoiceCryptState;
using ky::kFrameHeaderSize;
using ky::kMsgAuthenticate;
using ky::kMsgCryptSetup;
using ky::kMsgPing;
using ky::kMsgReject;
using ky::kMsgServerSync;
using ky::kMsgVersion;
using ky::kVoiceCryptOverhead;

constexpr int kFrameBytes = 60;
constexpr uint64_t kTcpPingIntervalMs = 5000;
constexpr uint64_t kUdpPingIntervalMs = 50;
constexpr auto kJoinLimit = std::chrono::seconds(120);
constexpr auto kDrain = std::chrono::milliseconds(500);

constexpr uint8_t kUdpPing = 0x20;
constexpr uint8_t kUdpOpus = 0x80;

uint64_t NowMicroseconds()
{
	return uint64_t(
	    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
	        .count());
}

// Shared by every thread: the phase of the run.
std::atomic<int> g_ready{0};
std::atomic<bool> g_talking{false};
// Set before talking starts: when it did, and the frames each client sends.
std::atomic<uint64_t> g_talkingSince{0};
std::atomic<uint32_t> g_frames{0};
std::atomic<bool> g_counting{false};
std::atomic<bool> g_failed{false};
// Milliseconds between two frames of a client; set before any thread runs.
uint64_t g_sendIntervalMs = 20;

// Relay latencies in 10 µs steps up to 100 ms, then in 1 ms steps up to a
// minute; one per thread, summed at the end.
struct LatencyHistogram
{
	static constexpr uint64_t kFineLimit = 100'000;
	static constexpr uint64_t kCoarseLimit = 60'000'000;
	std::vector<uint64_t> fine = std::vector<uint64_t>(kFineLimit / 10);
	std::vector<uint64_t> coarse = std::vector<uint64_t>(kCoarseLimit / 1000);
	uint64_t count = 0;

	void Add(uint64_t microseconds)
	{
		++count;
		if (microseconds < kFineLimit)
		{
			++fine[microseconds / 10];
		}
		else
		{
			++coarse[std::min(microseconds, kCoarseLimit - 1) / 1000];
		}
	}

	void Merge(const LatencyHistogram& other)
	{
		std::transform(fine.begin(), fine.end(), other.fine.begin(), fine.begin(), std::plus<>());
		std::transform(coarse.begin(), coarse.end(), other.coarse.begin(), coarse.begin(), std::plus<>());
		count += other.count;
	}

	// Milliseconds.
	double Quantile(double q) const
	{
		uint64_t wanted = uint64_t(q * double(count));
		uint64_t seen = 0;
		for (size_t i = 0; i < fine.size(); ++i)
		{
			if ((seen += fine[i]) > wanted)
			{
				return double(i * 10) / 1000.0;
			}
		}
		for (size_t i = 0; i < coarse.size(); ++i)
		{
			if ((seen += coarse[i]) > wanted)
			{
				return double(i);
			}
		}
		return 0;
	}
};

struct LoadThread;

// One Mumble client: its control stream over TLS and its UDP socket.
class VoiceClient final : public Botan::TLS::Callbacks
{
public:
	VoiceClient(LoadThread& thread, int index);

	void Connect(const sockaddr_in& server);
	void SendFrame(uint32_t sequence);
	void SendTcpPing();
	void SendUdpPing();

	bool joined = false;
	bool bound = false;
	uint64_t received = 0;
	uint64_t undecrypted = 0;

	void tls_emit_data(const uint8_t data[], size_t size) override;
	void tls_record_received(uint64_t, const uint8_t data[], size_t size) override;
	void tls_alert(Botan::TLS::Alert alert) override;
	void tls_session_activated() override;
	bool tls_session_established(const Botan::TLS::Session&) override { return false; }
	void tls_verify_cert_chain(const std::vector<Botan::X509_Certificate>&,
	                           const std::vector<std::shared_ptr<const Botan::OCSP::Response>>&,
	                           const std::vector<Botan::Certificate_Store*>&, Botan::Usage_Type, const std::string&,
	                           const Botan::TLS::Policy&) override
	{
		// The servers' certificates are self-signed; this is loopback.
	}

private:
	void SendMessage(uint16_t type, const google::protobuf::MessageLite& message);
	void OnMessage(uint16_t type, const uint8_t* body, size_t length);
	void OnCryptSetup(const uint8_t* body, size_t length);
	void StartUdp();
	void SendSealed(const uint8_t* plain, size_t length);
	void OnDatagram(const uint8_t* data, size_t length);
	void Fail(const char* what);

	LoadThread& m_thread;
	int m_index;
	uv_tcp_t m_tcp{};
	uv_connect_t m_connecting{};
	uv_udp_t m_udp{};
	sockaddr_in m_server{};
	std::unique_ptr<Botan::TLS::Client> m_tls;
	std::vector<uint8_t> m_inbox;
	VoiceCryptState m_crypt;
	bool m_haveKey = false;
	bool m_synced = false;
};

// A thread's loop, its clients and their figures.
struct LoadThread
{
	uv_loop_t loop{};
	uv_timer_t frames{};
	uv_timer_t tcpPings{};
	uv_timer_t udpPings{};
	uv_async_t stop{};
	Botan::AutoSeeded_RNG rng;
	Botan::TLS::Session_Manager_Noop sessions;
	Botan::Credentials_Manager credentials;
	Botan::TLS::Policy policy;
	std::vector<std::unique_ptr<VoiceClient>> clients;
	std::array<uint8_t, 65536> readBuffer{};
	LatencyHistogram latencies;
	// The last frame sent; read by main to see every frame out.
	std::atomic<uint32_t> sequence{0};
};

void Allocate(uv_handle_t* handle, size_t, uv_buf_t* buffer)
{
	auto* thread = static_cast<LoadThread*>(handle->loop->data);
	*buffer = uv_buf_init(reinterpret_cast<char*>(thread->readBuffer.data()), unsigned(thread->readBuffer.size()));
}

VoiceClient::VoiceClient(LoadThread& thread, int index) : m_thread(thread), m_index(index)
{
	m_crypt.Reset();
	m_tcp.data = this;
	m_udp.data = this;
}

void VoiceClient::Fail(const char* what)
{
	std::fprintf(stderr, "client %d: %s\n", m_index, what);
	g_failed = true;
}

void VoiceClient::Connect(const sockaddr_in& server)
{
	m_server = server;
	uv_tcp_init(&m_thread.loop, &m_tcp);
	uv_tcp_nodelay(&m_tcp, 1);
	m_connecting.data = this;
	uv_tcp_connect(&m_connecting, &m_tcp, reinterpret_cast<const sockaddr*>(&server), [](uv_connect_t* request,
	                                                                                         int status) {
		auto* client = static_cast<VoiceClient*>(request->data);
		if (status != 0)
		{
			client->Fail("could not connect");
			return;
		}
		client->m_tls = std::make_unique<Botan::TLS::Client>(
		    *client, client->m_thread.sessions, client->m_thread.credentials, client->m_thread.policy,
		    client->m_thread.rng, Botan::TLS::Server_Information(),
		    Botan::TLS::Protocol_Version::TLS_V12);
		uv_read_start(reinterpret_cast<uv_stream_t*>(&client->m_tcp), Allocate,
		              [](uv_stream_t* stream, ssize_t length, const uv_buf_t* buffer) {
			              auto* self = static_cast<VoiceClient*>(stream->data);
			              if (length < 0)
			              {
				              self->Fail("the server closed the control stream");
				              uv_read_stop(stream);
				              return;
			              }
			              try
			              {
				              self->m_tls->received_data(reinterpret_cast<const uint8_t*>(buffer->base),
				                                         size_t(length));
			              }
			              catch (const std::exception& error)
			              {
				              self->Fail(error.what());
				              uv_read_stop(stream);
			              }
		              });
	});
}

void VoiceClient::tls_emit_data(const uint8_t data[], size_t size)
{
	struct Write
	{
		uv_write_t request;
		std::vector<uint8_t> bytes;
	};
	auto* write = new Write{{}, std::vector<uint8_t>(data, data + size)};
	write->request.data = write;
	uv_buf_t buffer = uv_buf_init(reinterpret_cast<char*>(write->bytes.data()), unsigned(size));
	uv_write(&write->request, reinterpret_cast<uv_stream_t*>(&m_tcp), &buffer, 1,
	         [](uv_write_t* request, int) { delete static_cast<Write*>(request->data); });
}

void VoiceClient::tls_alert(Botan::TLS::Alert alert)
{
	if (alert.is_fatal())
	{
		Fail(alert.type_string().c_str());
	}
}

void VoiceClient::tls_session_activated()
{
	MumbleProto::Version version;
	version.set_version(0x10304);
	version.set_release("1.3.4");
	version.set_os("Linux");
	version.set_os_version("bench");
	SendMessage(kMsgVersion, version);

	MumbleProto::Authenticate authenticate;
	authenticate.set_username("load-" + std::to_string(m_index));
	authenticate.add_celt_versions(-2147483637);
	authenticate.set_opus(true);
	SendMessage(kMsgAuthenticate, authenticate);
}

void VoiceClient::SendMessage(uint16_t type, const google::protobuf::MessageLite& message)
{
	std::string body = message.SerializeAsString();
	std::vector<uint8_t> frame(kFrameHeaderSize + body.size());
	frame[0] = uint8_t(type >> 8);
	frame[1] = uint8_t(type);
	for (int i = 0; i < 4; ++i)
	{
		frame[2 + i] = uint8_t(body.size() >> (24 - 8 * i));
	}
	std::memcpy(frame.data() + kFrameHeaderSize, body.data(), body.size());
	m_tls->send(frame.data(), frame.size());
}

void VoiceClient::tls_record_received(uint64_t, const uint8_t data[], size_t size)
{
	m_inbox.insert(m_inbox.end(), data, data + size);
	size_t offset = 0;
	while (m_inbox.size() - offset >= kFrameHeaderSize)
	{
		const uint8_t* header = m_inbox.data() + offset;
		uint16_t type = uint16_t(header[0] << 8 | header[1]);
		size_t length = size_t(header[2]) << 24 | size_t(header[3]) << 16 | size_t(header[4]) << 8 | header[5];
		if (m_inbox.size() - offset - kFrameHeaderSize < length)
		{
			break;
		}
		OnMessage(type, header + kFrameHeaderSize, length);
		offset += kFrameHeaderSize + length;
	}
	m_inbox.erase(m_inbox.begin(), m_inbox.begin() + ptrdiff_t(offset));
}

void VoiceClient::OnMessage(uint16_t type, const uint8_t* body, size_t length)
{
	if (type == kMsgReject)
	{
		Fail("rejected");
	}
	else if (type == kMsgCryptSetup)
	{
		OnCryptSetup(body, length);
	}
	else if (type == kMsgServerSync)
	{
		m_synced = true;
	}
	if (m_haveKey && m_synced && !joined)
	{
		joined = true;
		StartUdp();
	}
}

CryptBlock ServerNonce(const MumbleProto::CryptSetup& setup)
{
	CryptBlock nonce;
	std::memcpy(nonce.data(), setup.server_nonce().data(), nonce.size());
	return nonce;
}

void VoiceClient::OnCryptSetup(const uint8_t* body, size_t length)
{
	MumbleProto::CryptSetup setup;
	if (!setup.ParseFromArray(body, int(length)))
	{
		Fail("a CryptSetup that does not parse");
		return;
	}
	if (setup.key().size() == 16 && setup.client_nonce().size() == 16 && setup.server_nonce().size() == 16)
	{
		std::memcpy(m_crypt.key.data(), setup.key().data(), 16);
		// The client seals with the client nonce and opens with the server's.
		std::memcpy(m_crypt.encryptNonce.data(), setup.client_nonce().data(), 16);
		m_crypt.StartDecryptNonce(ServerNonce(setup));
		mbedtls_aes_setkey_enc(&m_crypt.encryptKey, m_crypt.key.data(), 128);
		mbedtls_aes_setkey_dec(&m_crypt.decryptKey, m_crypt.key.data(), 128);
		m_crypt.valid = true;
		m_haveKey = true;
	}
	else if (setup.server_nonce().size() == 16)
	{
		m_crypt.StartDecryptNonce(ServerNonce(setup));
	}
	else if (m_haveKey)
	{
		// A resync request (a server asks every unbound client of a host whose
		// datagram it could not open): the client's nonce answers it.
		MumbleProto::CryptSetup answer;
		answer.set_client_nonce(m_crypt.encryptNonce.data(), m_crypt.encryptNonce.size());
		SendMessage(kMsgCryptSetup, answer);
	}
}

void VoiceClient::StartUdp()
{
	uv_udp_init(&m_thread.loop, &m_udp);
	sockaddr_in any{};
	uv_ip4_addr("127.0.0.1", 0, &any);
	uv_udp_bind(&m_udp, reinterpret_cast<const sockaddr*>(&any), 0);
	// A socket buffer deep enough for a burst of a whole channel's copies.
	int bytes = 4 * 1024 * 1024;
	uv_recv_buffer_size(reinterpret_cast<uv_handle_t*>(&m_udp), &bytes);
	uv_udp_connect(&m_udp, reinterpret_cast<const sockaddr*>(&m_server));
	uv_udp_recv_start(&m_udp, Allocate, [](uv_udp_t* handle, ssize_t length, const uv_buf_t* buffer,
	                                       const sockaddr*, unsigned) {
		if (length > 0)
		{
			static_cast<VoiceClient*>(handle->data)->OnDatagram(reinterpret_cast<const uint8_t*>(buffer->base),
			                                                    size_t(length));
		}
	});
	SendUdpPing();
}

void VoiceClient::SendSealed(const uint8_t* plain, size_t length)
{
	std::array<uint8_t, 256> sealed;
	m_crypt.Encrypt(plain, sealed.data(), length);
	uv_buf_t buffer = uv_buf_init(reinterpret_cast<char*>(sealed.data()), unsigned(length + kVoiceCryptOverhead));
	// A datagram the socket cannot take now is lost, as on a real link.
	uv_udp_try_send(&m_udp, &buffer, 1, nullptr);
}

void VoiceClient::SendUdpPing()
{
	std::array<uint8_t, 16> plain{kUdpPing};
	PacketDataStream writer(plain.data() + 1, int32_t(plain.size() - 1));
	writer.AppendVarint(int64_t(NowMicroseconds()));
	SendSealed(plain.data(), writer.Position() + 1);
}

void VoiceClient::SendFrame(uint32_t sequence)
{
	std::array<uint8_t, 128> plain{kUdpOpus};
	PacketDataStream writer(plain.data() + 1, int32_t(plain.size() - 1));
	writer.AppendVarint(sequence);
	writer.AppendVarint(kFrameBytes);
	std::array<uint8_t, kFrameBytes> frame{};
	uint64_t sent = NowMicroseconds();
	std::memcpy(frame.data(), &sent, sizeof(sent));
	writer.AppendBytes(frame.data(), kFrameBytes);
	SendSealed(plain.data(), writer.Position() + 1);
}

void VoiceClient::SendTcpPing()
{
	MumbleProto::Ping ping;
	ping.set_timestamp(NowMicroseconds());
	SendMessage(kMsgPing, ping);
}

void VoiceClient::OnDatagram(const uint8_t* data, size_t length)
{
	std::array<uint8_t, 2048> plain;
	if (length < kVoiceCryptOverhead || length > plain.size() || !m_crypt.Decrypt(data, plain.data(), length))
	{
		++undecrypted;
		return;
	}
	if (!bound)
	{
		// The ping's echo: the server knows this address now.
		bound = true;
		g_ready.fetch_add(1);
		return;
	}
	if (!g_counting.load(std::memory_order_relaxed) || (plain[0] & 0xE0) != kUdpOpus)
	{
		return;
	}
	++received;
	// The copy: header, the talker's session, the sequence, the frame.
	PacketDataStream reader(static_cast<const uint8_t*>(plain.data()) + 1, int32_t(length - kVoiceCryptOverhead - 1));
	reader.ReadVarint();
	reader.ReadVarint();
	uint32_t frameLength = uint32_t(reader.ReadVarint() & 0x1FFF);
	if (reader.IsOk() && frameLength >= sizeof(uint64_t) && reader.Position() + sizeof(uint64_t) <= uint32_t(reader.Capacity()))
	{
		uint64_t sent;
		std::memcpy(&sent, plain.data() + 1 + reader.Position(), sizeof(sent));
		m_thread.latencies.Add(NowMicroseconds() - sent);
	}
}

// Before the thread starts, so that the stop signal can always be sent.
void PrepareThread(LoadThread* thread)
{
	uv_loop_init(&thread->loop);
	thread->loop.data = thread;
	uv_async_init(&thread->loop, &thread->stop, [](uv_async_t* async) { uv_stop(async->loop); });
}

void RunThread(LoadThread* thread, const sockaddr_in server)
{
	for (auto& client : thread->clients)
	{
		client->Connect(server);
	}

	uv_timer_init(&thread->loop, &thread->frames);
	uv_timer_start(&thread->frames, [](uv_timer_t* timer) {
		auto* self = static_cast<LoadThread*>(timer->loop->data);
		if (!g_talking.load(std::memory_order_relaxed))
		{
			return;
		}
		// Frames by the clock: a tick that comes late sends the frames it
		// missed, so that every client offers the same frames to either
		// server however busy the machine is.
		const uint64_t due = (NowMicroseconds() - g_talkingSince.load()) / (g_sendIntervalMs * 1000) + 1;
		while (self->sequence < std::min<uint64_t>(due, g_frames.load()))
		{
			const uint32_t sequence = ++self->sequence;
			for (auto& client : self->clients)
			{
				client->SendFrame(sequence);
			}
		}
	}, g_sendIntervalMs, g_sendIntervalMs);

	uv_timer_init(&thread->loop, &thread->tcpPings);
	uv_timer_start(&thread->tcpPings, [](uv_timer_t* timer) {
		for (auto& client : static_cast<LoadThread*>(timer->loop->data)->clients)
		{
			if (client->joined)
			{
				client->SendTcpPing();
			}
		}
	}, kTcpPingIntervalMs, kTcpPingIntervalMs);

	uv_timer_init(&thread->loop, &thread->udpPings);
	uv_timer_start(&thread->udpPings, [](uv_timer_t* timer) {
		for (auto& client : static_cast<LoadThread*>(timer->loop->data)->clients)
		{
			if (client->joined && !client->bound)
			{
				client->SendUdpPing();
			}
		}
	}, kUdpPingIntervalMs, kUdpPingIntervalMs);

	uv_run(&thread->loop, UV_RUN_DEFAULT);
}
}

int main(int argc, char** argv)
{
	if (argc != 5 && argc != 6)
	{
		std::fprintf(stderr, "usage: voicesrv_load PORT CLIENTS SECONDS THREADS [FRAME_MS]\n");
		return 2;
	}
	const int port = std::atoi(argv[1]);
	const int clientCount = std::atoi(argv[2]);
	const int seconds = std::atoi(argv[3]);
	const int threadCount = std::max(1, std::atoi(argv[4]));
	if (argc == 6)
	{
		g_sendIntervalMs = uint64_t(std::max(1, std::atoi(argv[5])));
	}

	sockaddr_in server{};
	uv_ip4_addr("127.0.0.1", port, &server);

	std::vector<std::unique_ptr<LoadThread>> threads;
	for (int t = 0; t < threadCount; ++t)
	{
		threads.push_back(std::make_unique<LoadThread>());
	}
	for (int i = 0; i < clientCount; ++i)
	{
		LoadThread& owner = *threads[size_t(i % threadCount)];
		owner.clients.push_back(std::make_unique<VoiceClient>(owner, i));
	}

	std::vector<std::thread> running;
	for (auto& thread : threads)
	{
		PrepareThread(thread.get());
		running.emplace_back(RunThread, thread.get(), server);
	}

	auto joinDeadline = std::chrono::steady_clock::now() + kJoinLimit;
	while (g_ready.load() < clientCount && !g_failed && std::chrono::steady_clock::now() < joinDeadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	int status = 0;
	if (g_ready.load() < clientCount)
	{
		std::fprintf(stderr, "only %d of %d clients joined\n", g_ready.load(), clientCount);
		status = 1;
	}
	else
	{
		std::this_thread::sleep_for(kDrain);
		g_frames = uint32_t(uint64_t(seconds) * 1000 / g_sendIntervalMs);
		g_talkingSince = NowMicroseconds();
		g_counting = true;
		g_talking = true;
		std::printf("talking\n");
		std::fflush(stdout);
		std::this_thread::sleep_for(std::chrono::seconds(seconds));
		// A thread that fell behind gets a little longer to send its last.
		auto lastFrames = std::chrono::steady_clock::now() + std::chrono::seconds(2);
		while (std::chrono::steady_clock::now() < lastFrames &&
		       std::any_of(threads.begin(), threads.end(), [](const auto& t) { return t->sequence < g_frames; }))
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		g_talking = false;
		std::this_thread::sleep_for(kDrain);
		g_counting = false;
	}

	for (auto& thread : threads)
	{
		uv_async_send(&thread->stop);
	}
	for (auto& thread : running)
	{
		thread.join();
	}

	LatencyHistogram all;
	uint64_t received = 0;
	uint64_t undecrypted = 0;
	for (auto& thread : threads)
	{
		all.Merge(thread->latencies);
		for (auto& client : thread->clients)
		{
			received += client->received;
			undecrypted += client->undecrypted;
		}
	}
	std::printf("received %llu failed %llu p50 %.2f p99 %.2f\n", static_cast<unsigned long long>(received),
	            static_cast<unsigned long long>(undecrypted), all.Quantile(0.5), all.Quantile(0.99));
	std::fflush(stdout);
	// The connections end with the process: the servers see them go as a
	// client quitting.
	std::_Exit(status);
}
