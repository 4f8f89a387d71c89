/*
 * Drives raw packets through ReceivePeerPacket on a running server and checks which handler runs
 * and what bytes it is given. The suite's set-up builds one instance, one server and one client
 * bound to peer 42, and the cases share them. Handlers are added to the server's table and stay
 * there while the first one for a type wins, so each case registers message types of its own. A
 * handler on the receiving thread has finished when Receive returns; one on the main thread has to
 * be waited for through a future.
 */
#include "BareInstance.h"
#include "FixedPeer.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "messages/HandlerMapComponent.h"
#include "NameHash.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// The type goes first, as four bytes in the machine's own order, and the body follows without a
// length or terminator.
std::vector<uint8_t> Message(uint32_t type, const std::string& body)
{
	std::vector<uint8_t> bytes(4);
	std::memcpy(bytes.data(), &type, 4);
	bytes.insert(bytes.end(), body.begin(), body.end());
	return bytes;
}

class PacketRouting : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		instance = new ky::test::BareInstance();
		instance->AddRef();
		// The server, its loops and the client stay for the whole process:
		// nothing is torn down while the loops may run.
		auto made = MakeRef<ky::GameServer>();
		server = made.GetRef();
		server->AddRef();
		ky::ConnectUdpEndpoints(server);
		instance->SetComponent(made);
		// Comes after the server is a component of the instance; the main-thread case needs svMain
		// running.
		instance->OnConfigurationDone();
		WaitUntilMainLoopRuns();
		// The reference itself lives on the heap, so no static destructor lets go of the client at
		// exit while the loops may still run.
		client = new ky::ClientRef(instance->GetComponent<ky::ClientRegistry>()->MakeClient("routed"));
		(*client)->SetPeer(kPeer, net::PeerAddress());
	}

	// A case can end before svMain has set itself up; the process would then
	// exit while the loop still starts its signal watchers, which libuv
	// refuses once its exit handlers have run. A callback posted from another
	// thread runs only after the set-up.
	static void WaitUntilMainLoopRuns()
	{
		std::promise<void> adopted;
		auto future = adopted.get_future();
		// The join waits just for the posting; the future tells that the callback has run.
		std::thread([&adopted] { gscomms_execute_callback_on_main_thread([&adopted] { adopted.set_value(); }); }).join();
		ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
	}

	// Routes on the calling thread, so a case may read its locals right after. A peer other than
	// kPeer stands for a sender that has no client.
	static void Receive(const std::vector<uint8_t>& bytes, int32_t peer = kPeer)
	{
		ky::test::FixedPeer from(peer);
		ky::ReceivePeerPacket(server, from, bytes.data(), bytes.size());
	}

	static ky::HandlerMapComponent& Handlers() { return *server->GetComponent<ky::HandlerMapComponent>(); }

	static constexpr int32_t kPeer = 42;
	static inline ky::test::BareInstance* instance = nullptr;
	static inline ky::GameServer* server = nullptr;
	static inline ky::ClientRef* client = nullptr;
};

TEST_F(PacketRouting, TableCases)
{
	struct Case
	{
		const char* what;
		std::vector<uint8_t> packet;
		int32_t peer;
		std::string expectedBody;  // "-" when no handler runs
	};

	// A dash rather than an empty string, so that a handler run with an empty body would still
	// show.
	std::string seen = "-";
	auto record = [&seen](const ky::ClientRef&, net::Buffer& buffer) {
		seen.assign(reinterpret_cast<const char*>(buffer.GetRemainingBytesPtr()), buffer.GetRemainingBytes());
	};
	Handlers().Add(ky::HashName("msgservercommand", ky::NameCase::AsWritten), ky::ThreadIdx::Receiving, record);
	Handlers().Add(ky::HashName("msgServerCommand", ky::NameCase::AsWritten), ky::ThreadIdx::Receiving, record);
	Handlers().Add(ky::HashName("msgArrayUpdate", ky::NameCase::AsWritten), ky::ThreadIdx::Receiving, record);
	// Were this one to replace the first, the "c" row would see "second".
	Handlers().Add(ky::HashName("msgArrayUpdate", ky::NameCase::AsWritten), ky::ThreadIdx::Receiving,
	               [&seen](const ky::ClientRef&, net::Buffer&) { seen = "second"; });
	Handlers().Add(ky::HashName("msgOddThread", ky::NameCase::AsWritten), static_cast<ky::ThreadIdx>(7), record);

	const Case cases[] = {
		{"hashes are case-sensitive: not the core's command", Message(ky::HashName("msgservercommand", ky::NameCase::AsWritten), "a"), kPeer, "a"},
		{"a core type is never looked up in the table", Message(ky::HashName("msgServerCommand", ky::NameCase::AsWritten), "b"), kPeer, "-"},
		{"the first registration wins", Message(ky::HashName("msgArrayUpdate", ky::NameCase::AsWritten), "c"), kPeer, "c"},
		{"a peer without a client is ignored", Message(ky::HashName("msgArrayUpdate", ky::NameCase::AsWritten), "d"), 43, "-"},
		{"an unknown thread index runs nothing", Message(ky::HashName("msgOddThread", ky::NameCase::AsWritten), "e"), kPeer, "-"},
		{"an unregistered type runs nothing", Message(ky::HashName("msgNobody", ky::NameCase::AsWritten), "f"), kPeer, "-"},
	};
	for (const Case& c : cases)
	{
		// Reset per row, or a row that runs nothing would be judged by the body the previous row
		// left.
		seen = "-";
		Receive(c.packet, c.peer);
		EXPECT_EQ(seen, c.expectedBody) << c.what;
	}
}

TEST_F(PacketRouting, ABoundPeersRepeatedConnectBindsNoOtherRecord)
{
	// A record ready to be bound: a connect naming it from a new peer would
	// take it.
	auto registry = instance->GetComponent<ky::ClientRegistry>();
	ky::ClientRef waiting = registry->MakeClient("waiting");
	waiting->SetConnectionToken("t");
	waiting->SetData("passedValidation", true);

	// Type 1 is the connect message. The token matches and the record has passed validation, so
	// the one thing that keeps it from being bound is that peer 42 already has a client.
	Receive(Message(1, "guid=waiting&token=t"));
	EXPECT_EQ(waiting->GetPeer(), 0);
	EXPECT_EQ(registry->GetClientByPeer(kPeer).get(), client->get());
	// The registry is shared by the suite, so the record is taken out again.
	registry->RemoveClient(waiting);
}

TEST_F(PacketRouting, ShortPacketIsTypeZeroYetRefreshesLastSeen)
{
	bool ran = false;
	Handlers().Add(0, ky::ThreadIdx::Receiving, [&ran](const ky::ClientRef&, net::Buffer&) { ran = true; });
	auto before = (*client)->GetLastSeen();
	// The comparison below is strict; without a pause both times could fall on the same clock
	// tick.
	std::this_thread::sleep_for(5ms);
	Receive({1, 2, 3});
	EXPECT_TRUE(ran) << "three bytes read as type 0";
	EXPECT_GT((*client)->GetLastSeen(), before);
}

TEST_F(PacketRouting, MainThreadHandlerGetsItsOwnCopyAfterTheType)
{
	std::promise<std::string> body;
	auto future = body.get_future();
	Handlers().Add(ky::HashName("msgToMain", ky::NameCase::AsWritten), ky::ThreadIdx::Main, [&body](const ky::ClientRef&, net::Buffer& buffer) {
		body.set_value(std::string(reinterpret_cast<const char*>(buffer.GetRemainingBytesPtr()),
		                           buffer.GetRemainingBytes()));
	});
	// The receipt reads its own buffer to the end after routing.
	(*client)->SetNetworkMetricsRecvCallback([](ky::Client*, uint32_t, net::Buffer& buffer) {
		buffer.Seek(buffer.GetCurOffset() + buffer.GetRemainingBytes());
	});
	// The handler may run after this returns. If it shared the receipt's buffer, the seek above
	// would leave it 0 bytes instead of the 8 of "for main".
	Receive(Message(ky::HashName("msgToMain", ky::NameCase::AsWritten), "for main"));
	(*client)->SetNetworkMetricsRecvCallback(nullptr);
	// Waiting with a limit first makes a handler that never runs a failure; get alone would hang.
	ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
	EXPECT_EQ(future.get(), "for main");
}
}
