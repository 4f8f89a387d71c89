// One game server for the whole test process (its loops are process-wide):
// attached to a bare instance, its main loop started by the instance's
// configuration event as the server's start does.

#include "BareInstance.h"
#include "clients/ConnectPacket.h"
#include "messages/CoreMessages.h"
#include "NameHash.h"
#include "ServerClock.h"
#include "clients/Client.h"
#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "core/GameServerComms.h"
#include "core/ServerPerfComponent.h"
#include "UvLoopManager.h"

#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using ky::test::BareInstance;

constexpr uint32_t kFrameMessage = 0x53FFFA3F;

// Records what svNetwork asks of it; peers 100 and above are known, with a
// ping of 20 ms.
class RecordingBackend final : public ky::GameServerDevUved
{
public:
	struct Call
	{
		int32_t peer;
		int32_t channel;
		std::thread::id thread;
		std::vector<uint8_t> bytes;
	};

	void Process() override {}

	void GetPeer(int32_t id, ky::NetPeerStorage& storage) override
	{
		struct KnownPeer final : ky::NetPeerBase
		{
			explicit KnownPeer(int32_t id) : id(id) {}
			int32_t GetId() override { return id; }
			int32_t GetPing() override { return id >= 100 ? 20 : -1; }
			int32_t GetPingVariance() override { return 0; }
			net::PeerAddress GetAddress() override { return {}; }
			void OnConnectAccepted() override {}
			int32_t id;
		};
		storage.Construct<KnownPeer>(id);
	}

	void ResetPeer(int32_t id) override { Record(resets, {id, 0, std::this_thread::get_id(), {}}); }

	void SendPacket(int32_t peer, int32_t channel, const net::Buffer& buffer, NetPacketType) override
	{
		// The frame's own msgFrame to every client with a peer is not what
		// these tests look at.
		uint32_t type = 0;
		if (buffer.GetLength() >= sizeof(type))
		{
			std::memcpy(&type, buffer.GetBuffer(), sizeof(type));
		}
		if (type != kFrameMessage)
		{
			const uint8_t* bytes = buffer.GetBuffer();
			Record(sends, {peer, channel, std::this_thread::get_id(),
			               std::vector<uint8_t>(bytes, bytes + buffer.GetCurOffset())});
		}
	}

	void SendOutOfBand(const net::PeerAddress&, std::string_view data, bool) override
	{
		std::lock_guard lock(mutex);
		outOfBand.emplace_back(data);
	}

	// svNetwork, as the frame's timeout pass asks for it.
	ky::TimeoutInfo TakeTimeoutInfo(int32_t peer) override
	{
		std::lock_guard lock(mutex);
		ky::TimeoutInfo taken = std::move(timeouts[peer]);
		timeouts.erase(peer);
		return taken;
	}

	void SetTimeoutInfo(int32_t peer, ky::TimeoutInfo info)
	{
		std::lock_guard lock(mutex);
		timeouts[peer] = std::move(info);
	}

	std::vector<Call> Resets() { return Copy(resets); }
	std::vector<Call> Sends() { return Copy(sends); }
	// The sends to one peer, in order.
	std::vector<Call> SendsTo(int32_t peer)
	{
		std::vector<Call> to;
		for (Call& call : Sends())
		{
			if (call.peer == peer)
			{
				to.push_back(std::move(call));
			}
		}
		return to;
	}
	std::vector<std::string> OutOfBand()
	{
		std::lock_guard lock(mutex);
		return outOfBand;
	}

private:
	void Record(std::vector<Call>& calls, Call call)
	{
		std::lock_guard lock(mutex);
		calls.push_back(call);
	}

	std::vector<Call> Copy(const std::vector<Call>& calls)
	{
		std::lock_guard lock(mutex);
		return calls;
	}

	// Guards the lists: svNetwork writes, the test thread reads.
	std::mutex mutex;
	std::vector<Call> resets;
	std::vector<Call> sends;
	std::vector<std::string> outOfBand;
	std::map<int32_t, ky::TimeoutInfo> timeouts;
};

template<typename T>
T WaitFor(std::future<T>& future)
{
	EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
	return future.get();
}

std::thread::id LoopThread(const char* name)
{
	std::promise<std::thread::id> id;
	auto future = id.get_future();
	Instance<net::UvLoopManager>::Get()->GetOrCreate(name)->EnqueueCallback(
	    [&id] { id.set_value(std::this_thread::get_id()); });
	return WaitFor(future);
}

class GameServerLoops : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		instance = new BareInstance();
		instance->AddRef();
		server = MakeRef<ky::GameServer>();
		instance->SetComponent(server);

		// Before svMain runs: the attaching thread owns the main list, so its
		// own unforced call runs at once; forced calls and other threads'
		// calls queue.
		gscomms_execute_callback_on_main_thread([] { earlyOrder.push_back(0); });
		for (int i = 1; i <= 3; ++i)
		{
			gscomms_execute_callback_on_main_thread([i] { earlyOrder.push_back(i); }, true);
		}
		std::thread([] { gscomms_execute_callback_on_main_thread([] { earlyOrder.push_back(9); }); }).join();
		earlyOrderBeforeStart = earlyOrder;

		// The configuration runs on svMain before the main loop starts there:
		// a state bag change made then runs its task at once, where the main
		// list would still hold it for the loop's start.
		std::promise<std::pair<bool, bool>> early;
		auto earlyFuture = early.get_future();
		Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain")->EnqueueCallback([&early] {
			bool loopThreadRan = false;
			// The main list's callback runs later, at the loop's set-up.
			auto mainListRan = std::make_shared<bool>(false);
			gscomms_execute_callback_on_main_loop_thread([&loopThreadRan] { loopThreadRan = true; });
			gscomms_execute_callback_on_main_thread([mainListRan] { *mainListRan = true; });
			early.set_value({loopThreadRan, *mainListRan});
		});
		earlyOnLoopThread = WaitFor(earlyFuture);

		instance->OnConfigurationDone();

		// Posted from another thread, this runs once svMain has taken the
		// list over; from then on the test thread's posts queue too.
		std::promise<void> adopted;
		auto future = adopted.get_future();
		std::thread([&adopted] { gscomms_execute_callback_on_main_thread([&adopted] { adopted.set_value(); }); }).join();
		WaitFor(future);

		// The set-up's drain takes the producers in no set order, so the
		// early callbacks may still be running behind that one: read what
		// they left on svMain once all five have run, or the deadline passed.
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		do
		{
			RunOnMain([] { earlyOrderAfterStart = earlyOrder; });
		} while (earlyOrderAfterStart.size() < 5 && std::chrono::steady_clock::now() < deadline);
	}

	static void RunOnMain(std::function<void()> work)
	{
		std::promise<void> done;
		auto future = done.get_future();
		gscomms_execute_callback_on_main_thread([&] {
			work();
			done.set_value();
		});
		WaitFor(future);
	}

	static fwRefContainer<RecordingBackend> InstallRecordingBackend()
	{
		auto backend = fwRefContainer<RecordingBackend>(new RecordingBackend());
		std::promise<void> installed;
		auto future = installed.get_future();
		gscomms_execute_callback_on_net_thread([&] {
			server->SetNetBackend(backend);
			installed.set_value();
		});
		WaitFor(future);
		return backend;
	}

	// Hands a client message to the core's handlers on svNetwork, where the
	// router would.
	static void Deliver(const char* message, const ky::ClientRef& client, const std::vector<uint8_t>& body)
	{
		std::promise<bool> handled;
		auto future = handled.get_future();
		gscomms_execute_callback_on_net_thread([&] {
			net::Buffer buffer(body.data(), body.size());
			handled.set_value(ky::HandleCoreMessage(server.GetRef(), ky::HashName(message, ky::NameCase::AsWritten), client, buffer));
		});
		EXPECT_TRUE(WaitFor(future)) << message;
	}

	static inline BareInstance* instance = nullptr;
	static inline fwRefContainer<ky::GameServer> server;
	static inline std::vector<int> earlyOrder;
	static inline std::vector<int> earlyOrderBeforeStart;
	static inline std::vector<int> earlyOrderAfterStart;
	// Whether the main-loop-thread and the main-list posts made on svMain
	// before the main loop started ran at once.
	static inline std::pair<bool, bool> earlyOnLoopThread;
};

TEST_F(GameServerLoops, MainCallbacksQueuedBeforeTheMainLoopRunInOrderDuringItsSetUp)
{
	EXPECT_EQ(earlyOrderBeforeStart, std::vector<int>{0});
	// Each producer's callbacks keep their order; producers are not ordered.
	std::vector<int> ownThread;
	std::copy_if(earlyOrderAfterStart.begin(), earlyOrderAfterStart.end(), std::back_inserter(ownThread),
	             [](int i) { return i != 9; });
	EXPECT_EQ(ownThread, (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(std::count(earlyOrderAfterStart.begin(), earlyOrderAfterStart.end(), 9), 1);
}

TEST_F(GameServerLoops, TheMainLoopThreadRunsItsOwnPostsAtOnceAlsoBeforeTheLoopStarts)
{
	EXPECT_EQ(earlyOnLoopThread, std::make_pair(true, false));

	// From another thread the post goes to svMain.
	std::promise<std::thread::id> ran;
	auto future = ran.get_future();
	std::thread([&ran] {
		gscomms_execute_callback_on_main_loop_thread([&ran] { ran.set_value(std::this_thread::get_id()); });
	}).join();
	EXPECT_EQ(WaitFor(future), LoopThread("svMain"));
}

TEST_F(GameServerLoops, CallbacksRunOnTheirLoopsThreads)
{
	struct Case
	{
		void (*post)(const std::function<void()>&);
		const char* loop;
	};
	for (const Case& c : {Case{[](const std::function<void()>& f) { gscomms_execute_callback_on_main_thread(f); }, "svMain"},
	                      Case{&gscomms_execute_callback_on_net_thread, "svNetwork"},
	                      Case{&gscomms_execute_callback_on_sync_thread, "svSync"}})
	{
		std::promise<std::thread::id> ran;
		auto future = ran.get_future();
		c.post([&ran] { ran.set_value(std::this_thread::get_id()); });
		EXPECT_EQ(WaitFor(future), LoopThread(c.loop)) << c.loop;
	}
}

TEST_F(GameServerLoops, OwnThreadRunsAtOnceUnlessMainIsForced)
{
	std::promise<std::vector<int>> result;
	auto future = result.get_future();
	gscomms_execute_callback_on_net_thread([&result] {
		std::vector<int> order;
		gscomms_execute_callback_on_net_thread([&order] { order.push_back(1); });
		order.push_back(2);
		result.set_value(order);
	});
	EXPECT_EQ(WaitFor(future), (std::vector<int>{1, 2}));

	std::promise<std::vector<int>> mainResult;
	auto mainFuture = mainResult.get_future();
	gscomms_execute_callback_on_main_thread([&mainResult] {
		auto order = std::make_shared<std::vector<int>>();
		gscomms_execute_callback_on_main_thread([order, &mainResult] {
			order->push_back(1);
			mainResult.set_value(*order);
		}, true);
		order->push_back(2);
	});
	EXPECT_EQ(WaitFor(mainFuture), (std::vector<int>{2, 1}));
}

TEST_F(GameServerLoops, TimedCallbackRunsOnceOnMainWhenTheServerTimeReachesIt)
{
	std::promise<int64_t> ran;
	auto future = ran.get_future();
	int64_t armedAt = server->GetServerTime();
	int runs = 0;
	server->ArmTimedCallback([&] {
		++runs;
		ran.set_value(server->GetServerTime());
	}, 120);
	EXPECT_GE(WaitFor(future), armedAt + 120);
	RunOnMain([] {});
	RunOnMain([&] { EXPECT_EQ(runs, 1); });
}

TEST_F(GameServerLoops, GameNameChangeIsRevertedAtTheNextFrame)
{
	auto context = instance->GetComponent<console::Context>();
	RunOnMain([&] {
		se::ScopedPrincipal console(se::Principal{"system.console"});
		context->ExecuteSingleCommandDirect({"set", "gamename", "rdr3"});
		EXPECT_EQ(server->GetVariable("gamename"), "rdr3");
	});

	// The next frame reverts it: wait for a frame to pass.
	std::promise<void> frame;
	auto future = frame.get_future();
	server->ArmTimedCallback([&] { frame.set_value(); }, 0);
	WaitFor(future);
	RunOnMain([&] { EXPECT_EQ(server->GetVariable("gamename"), "gta5"); });
	EXPECT_EQ(server->GetVariable("no_such_variable"), "");
	EXPECT_EQ(server->GetVariable("sv_useAccurateSends"), "true");
}

bool WaitUntil(const std::function<bool()>& condition)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!condition())
	{
		if (std::chrono::steady_clock::now() > deadline)
		{
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

TEST_F(GameServerLoops, PeersAreResetAndPacketsSentOnTheNetworkThread)
{
	auto backend = InstallRecordingBackend();
	std::thread::id network = LoopThread("svNetwork");

	ky::ClientRef client = ky::ClientRef::Make("peer-test", *server);
	client->SetPeer(100, net::PeerAddress());
	client->SetPeer(101, net::PeerAddress());
	ASSERT_TRUE(WaitUntil([&] { return backend->Resets().size() == 1; }));
	EXPECT_EQ(backend->Resets()[0].peer, 100);
	EXPECT_EQ(backend->Resets()[0].thread, network);

	// A connected client whose peer the backend knows is alive and has its
	// ping.
	client->SetNetId(1);
	client->Touch();
	EXPECT_FALSE(client->IsDead());
	EXPECT_EQ(client->GetPing(), 20);

	// Sent from four threads: everything reaches the backend on svNetwork.
	std::vector<std::thread> senders;
	for (int t = 0; t < 4; ++t)
	{
		senders.emplace_back([&client, t] {
			for (int i = 0; i < 250; ++i)
			{
				client->SendPacket(t, net::Buffer(), NetPacketType_Reliable);
			}
		});
	}
	for (auto& sender : senders)
	{
		sender.join();
	}
	ASSERT_TRUE(WaitUntil([&] { return backend->Sends().size() == 1000; })) << backend->Sends().size();
	for (const auto& send : backend->Sends())
	{
		EXPECT_EQ(send.peer, 101);
		EXPECT_EQ(send.thread, network);
	}

	// The client's end resets its last peer.
	client.reset();
	ASSERT_TRUE(WaitUntil([&] { return backend->Resets().size() == 2; }));
	EXPECT_EQ(backend->Resets()[1].peer, 101);

	// To all: the registry's clients with a peer that are not dropping.
	auto* registry = server->GetClientRegistry();
	std::vector<ky::ClientRef> clients;
	for (int i = 0; i < 4; ++i)
	{
		clients.push_back(registry->MakeClient("everyone-" + std::to_string(i)));
	}
	clients[0]->SetPeer(200, net::PeerAddress());
	clients[1]->SetPeer(201, net::PeerAddress());
	clients[2]->SetPeer(202, net::PeerAddress());
	clients[2]->SetDropping();
	size_t before = backend->Sends().size();
	server->SendToAllClients(net::Buffer());
	ASSERT_TRUE(WaitUntil([&] { return backend->Sends().size() == before + 2; }));
	std::vector<int32_t> peers;
	for (size_t i = before; i < before + 2; ++i)
	{
		peers.push_back(backend->Sends()[i].peer);
		EXPECT_EQ(backend->Sends()[i].channel, 0);
	}
	std::sort(peers.begin(), peers.end());
	EXPECT_EQ(peers, (std::vector<int32_t>{200, 201}));
	for (const auto& everyone : clients)
	{
		registry->RemoveClient(everyone);
	}
}

TEST_F(GameServerLoops, AConnectPacketBindsARecordOnlyWithItsTokenAndValidation)
{
	auto backend = InstallRecordingBackend();

	struct FakePeer final : ky::NetPeerBase
	{
		int32_t GetId() override { return 300; }
		int32_t GetPing() override { return 20; }
		int32_t GetPingVariance() override { return 0; }
		net::PeerAddress GetAddress() override { return {}; }
		void OnConnectAccepted() override { accepted = true; }
		bool accepted = false;
	} peer;
	auto connect = [&](const std::string& form) {
		net::Buffer buffer(reinterpret_cast<const uint8_t*>(form.data()), form.size());
		ky::HandleConnectPacket(server.GetRef(), peer, buffer);
	};

	auto* registry = server->GetClientRegistry();
	ky::ClientRef client = registry->MakeClient("connect guid");
	client->SetConnectionToken("right-token");

	connect("guid=nobody&token=right-token");
	connect("guid=&token=right-token");
	// Someone who knows only the GUID cannot remove the record.
	connect("guid=connect+guid&token=wrong-token");
	EXPECT_EQ(registry->GetClientByGuid("connect guid").get(), client.get());
	EXPECT_EQ(client->GetPeer(), 0);
	EXPECT_FALSE(peer.accepted);
	// The right token without a passed validation ends the record.
	connect("guid=connect%20guid&token=right-token");
	EXPECT_FALSE(registry->GetClientByGuid("connect guid"));
	EXPECT_FALSE(peer.accepted);

	// A record that has its net id already keeps it and gets the reply.
	ky::ClientRef admitted = registry->MakeClient("admitted");
	admitted->SetConnectionToken("t2");
	admitted->SetData("passedValidation", true);
	admitted->SetNetId(7);
	size_t before = backend->Sends().size();
	connect("guid=admitted&token=t2");
	EXPECT_TRUE(peer.accepted);
	EXPECT_EQ(admitted->GetPeer(), 300);
	EXPECT_EQ(admitted->GetNetId(), 7u);
	ASSERT_TRUE(WaitUntil([&] { return backend->Sends().size() > before; }));
	EXPECT_EQ(backend->Sends()[before].peer, 300);
	EXPECT_EQ(backend->Sends()[before].channel, 0);
	registry->RemoveClient(admitted);
}

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset)
{
	uint32_t value = 0;
	std::memcpy(&value, bytes.data() + offset, sizeof(value));
	return value;
}

TEST_F(GameServerLoops, OnlyATimeSyncRequestOfEightBytesIsAnsweredWithItsValuesAndTheClock)
{
	auto backend = InstallRecordingBackend();
	auto* registry = server->GetClientRegistry();
	ky::ClientRef client = registry->MakeClient("time-sync");
	client->SetPeer(110, net::PeerAddress());

	// Handlers and sends keep their order on svNetwork: when the one
	// answer is the eight-byte request's, the others got none.
	for (size_t size : {0u, 7u, 9u})
	{
		Deliver("msgTimeSyncReq", client, std::vector<uint8_t>(size, 0xAA));
	}
	uint32_t before = static_cast<uint32_t>(msec().count());
	Deliver("msgTimeSyncReq", client, {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF});
	ASSERT_TRUE(WaitUntil([&] { return !backend->SendsTo(110).empty(); }));
	uint32_t after = static_cast<uint32_t>(msec().count());

	auto sends = backend->SendsTo(110);
	ASSERT_EQ(sends.size(), 1u);
	EXPECT_EQ(sends[0].channel, 1);
	ASSERT_EQ(sends[0].bytes.size(), 16u);
	EXPECT_EQ(ReadU32(sends[0].bytes, 0), 0xE56E37EDu);
	EXPECT_EQ(ReadU32(sends[0].bytes, 4), 1u);
	EXPECT_EQ(ReadU32(sends[0].bytes, 8), 0xFFFFFFFEu);
	EXPECT_GE(ReadU32(sends[0].bytes, 12), before);
	EXPECT_LE(ReadU32(sends[0].bytes, 12), after);
	registry->RemoveClient(client);
}

TEST_F(GameServerLoops, AQuitDropsTheClientWithItsTextLessTheTerminatorAndAtMost1024Bytes)
{
	auto backend = InstallRecordingBackend();
	auto* registry = server->GetClientRegistry();
	auto bytesOf = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
	struct Case
	{
		const char* what;
		std::vector<uint8_t> body;
		std::string reason;
	};
	const Case cases[] = {
	    {"a text and its terminator", bytesOf(std::string("bye now\0", 8)), "bye now"},
	    {"no text at all", {}, "Dropped."},
	    {"only the terminator", {0}, "Dropped."},
	    {"no terminator: the last byte still goes", bytesOf("abc"), "ab"},
	    {"a long text", bytesOf(std::string(2000, 'q') + '\0'), std::string(1024, 'q')},
	};
	int32_t peer = 120;
	for (const Case& c : cases)
	{
		std::string guid = std::string("quitting-") + std::to_string(peer);
		ky::ClientRef client = registry->MakeClient(guid);
		client->SetPeer(peer++, net::PeerAddress());
		size_t before = backend->OutOfBand().size();
		Deliver("msgIQuit", client, c.body);
		ASSERT_TRUE(WaitUntil([&] { return !registry->GetClientByGuid(guid) && backend->OutOfBand().size() > before; }))
		    << c.what;
		ASSERT_EQ(backend->OutOfBand().size(), before + 1) << c.what;
		EXPECT_EQ(backend->OutOfBand()[before], "error " + c.reason) << c.what;
	}
}

TEST_F(GameServerLoops, AHostClaimWinsOnlyWhenThereIsNoLiveHost)
{
	auto backend = InstallRecordingBackend();
	auto* registry = server->GetClientRegistry();
	std::vector<ky::ClientRef> clients;
	for (int i = 0; i < 3; ++i)
	{
		ky::ClientRef client = registry->MakeClient("claimer-" + std::to_string(i));
		client->SetPeer(130 + i, net::PeerAddress());
		client->Touch();
		registry->HandleConnectedClient(client);
		clients.push_back(client);
	}
	registry->SetHostNetId(0xFFFF);

	// The msgIHost each client last got, as (host net id, base).
	auto announced = [&](int32_t peer) -> std::pair<uint16_t, uint32_t> {
		auto sends = backend->SendsTo(peer);
		if (sends.empty())
		{
			return {0, 0};
		}
		const auto& bytes = sends.back().bytes;
		EXPECT_EQ(ReadU32(bytes, 0), 0xB3EA30DEu);
		uint16_t netId = 0;
		std::memcpy(&netId, bytes.data() + 4, sizeof(netId));
		return {netId, ReadU32(bytes, 6)};
	};
	auto claim = [&](const ky::ClientRef& client, uint32_t base) {
		Deliver("msgIHost", client, {static_cast<uint8_t>(base), 0, 0, 0});
	};
	auto id = [](const ky::ClientRef& client) { return static_cast<uint16_t>(client->GetNetId()); };

	// No host: the first claim wins and everyone hears of it.
	claim(clients[0], 7);
	ASSERT_TRUE(WaitUntil([&] {
		return backend->SendsTo(130).size() == 1 && backend->SendsTo(131).size() == 1 && backend->SendsTo(132).size() == 1;
	}));
	EXPECT_EQ(registry->GetHostNetId(), id(clients[0]));
	EXPECT_EQ(clients[0]->GetDevUved(), 7u);
	for (int32_t peer : {130, 131, 132})
	{
		EXPECT_EQ(announced(peer), std::make_pair(id(clients[0]), 7u)) << peer;
	}

	// A live host keeps the role.
	uint32_t unclaimedBase = clients[1]->GetDevUved();
	claim(clients[1], 8);
	EXPECT_EQ(registry->GetHostNetId(), id(clients[0]));
	EXPECT_EQ(clients[1]->GetDevUved(), unclaimedBase);

	// A dead host (its peer gone) loses it to the next claim. Marked as
	// dropping, the host stays out of the frame's own timeout pass.
	clients[0]->SetDropping();
	clients[0]->SetPeer(99, net::PeerAddress());
	claim(clients[2], 9);
	EXPECT_EQ(registry->GetHostNetId(), id(clients[2]));
	EXPECT_EQ(clients[2]->GetDevUved(), 9u);
	ASSERT_TRUE(WaitUntil([&] { return backend->SendsTo(131).size() == 2; }));
	EXPECT_EQ(announced(131), std::make_pair(id(clients[2]), 9u));
	EXPECT_EQ(backend->SendsTo(99).size(), 0u) << "the dropping host hears nothing";
	for (const auto& client : clients)
	{
		registry->RemoveClient(client);
	}
}

TEST_F(GameServerLoops, AClientHeardFromJustBeforeItsPeerWentIsDroppedWithWhatItStillOwed)
{
	auto backend = InstallRecordingBackend();
	auto* registry = server->GetClientRegistry();
	ky::TimeoutInfo summary;
	summary.pendingCommands = 1;
	summary.entries = {{0x53FFFA3F, 1180, 10, "msgFrame"}};
	backend->SetTimeoutInfo(90, summary);

	// Peers below 100 are gone: each client is dead at the next frame, one
	// with a summary left by its transport and one without.
	for (int32_t peer : {90, 91})
	{
		ky::ClientRef client = registry->MakeClient("timing-out-" + std::to_string(peer));
		client->Touch();
		client->SetPeer(peer, net::PeerAddress());
		// Last: until now the frame keeps the client waiting for its peer.
		client->SetData("canBeDead", true);
	}
	ASSERT_TRUE(WaitUntil([&] { return backend->OutOfBand().size() == 2; }));
	std::vector<std::string> reasons = backend->OutOfBand();
	std::sort(reasons.begin(), reasons.end());
	const std::string silent = "error Server->client connection timed out. Last seen ";
	EXPECT_EQ(reasons[0].substr(0, silent.size()), silent);
	EXPECT_TRUE(reasons[0].ends_with(" msec ago.")) << reasons[0];
	EXPECT_EQ(reasons[1], "error Server->client connection timed out. Pending commands: 1.\nCommand list:\n"
	                      "msgFrame (10 B, 1180 msec ago)\n");
	EXPECT_TRUE(backend->TakeTimeoutInfo(90).entries.empty()) << "the summary is taken once";
	EXPECT_TRUE(WaitUntil([&] { return !registry->GetClientByGuid("timing-out-90"); }));
}

TEST_F(GameServerLoops, AClientIsDroppedOnceAndLeavesTheRegistry)
{
	auto* registry = server->GetClientRegistry();
	ky::ClientRef client = registry->MakeClient("dropped-twice");
	std::atomic<int> dropped{0};
	client->OnDropped.Connect([&] { ++dropped; });
	server->DropClientWithReason(client, "first", 1, "");
	server->DropClientWithReason(client, "second", 1, "other");
	EXPECT_TRUE(client->IsDropping());
	ASSERT_TRUE(WaitUntil([&] { return !registry->GetClientByGuid("dropped-twice"); }));
	RunOnMain([] {});
	EXPECT_EQ(dropped.load(), 1);
}

// A script kicks a player on svMain and reads the world right after: the
// drop has run by then. The server's own drops on svMain wait for the
// queue, as their callers may hold locks the drop's handlers take.
TEST_F(GameServerLoops, AKickOnSvMainHasRunWhenTheCallReturnsAndTheServersOwnDropWaits)
{
	auto* registry = server->GetClientRegistry();
	ky::ClientRef kicked = registry->MakeClient("kicked-at-once");
	ky::ClientRef timedOut = registry->MakeClient("dropped-later");
	std::atomic<int> dropped{0};
	kicked->OnDropped.Connect([&] { ++dropped; });
	timedOut->OnDropped.Connect([&] { ++dropped; });
	RunOnMain([&] {
		server->KickClient(kicked, "script", "Kicked.");
		EXPECT_EQ(dropped.load(), 1);
		EXPECT_FALSE(registry->GetClientByGuid("kicked-at-once"));
		server->DropClientWithReason(timedOut, "__kez_internal:server", 5, "Timed out.");
		EXPECT_EQ(dropped.load(), 1);
		EXPECT_TRUE(registry->GetClientByGuid("dropped-later"));
	});
	ASSERT_TRUE(WaitUntil([&] { return !registry->GetClientByGuid("dropped-later"); }));
	EXPECT_EQ(dropped.load(), 2);
}

// The process ends right after the quit event: by the time it returns,
// wherever it is fired, every client has had its drop and its datagram has
// reached the transport.
TEST_F(GameServerLoops, TheQuitEventDropsEveryClientBeforeItReturns)
{
	auto backend = InstallRecordingBackend();
	auto* registry = server->GetClientRegistry();
	struct Case
	{
		const char* name;
		bool onMain;
	};
	for (const Case& c : {Case{"another thread", false}, Case{"svMain", true}})
	{
		SCOPED_TRACE(c.name);
		std::vector<ky::ClientRef> clients;
		std::atomic<int> dropped{0};
		for (int i = 0; i < 3; ++i)
		{
			clients.push_back(registry->MakeClient(std::string("quitting-") + c.name + std::to_string(i)));
			clients.back()->SetPeer(200 + i, net::PeerAddress());
			clients.back()->OnDropped.Connect([&] { ++dropped; });
		}
		const std::string reason = std::string("Quit from ") + c.name + ".";
		if (c.onMain)
		{
			RunOnMain([&] { instance->OnQuitRequested(reason); });
		}
		else
		{
			instance->OnQuitRequested(reason);
		}
		EXPECT_EQ(dropped.load(), 3);
		for (const auto& client : clients)
		{
			EXPECT_FALSE(registry->GetClientByGuid(client->GetGuid()));
		}
		std::vector<std::string> sent = backend->OutOfBand();
		EXPECT_EQ(std::count(sent.begin(), sent.end(), "error Server shutting down: " + reason), 3);
	}
}

// A drop asked for just before the quit waits on svMain's queue, which
// nothing runs once the quit has returned: the quit runs it itself, with
// the client's own reason, and the queued task then finds nothing to do.
TEST_F(GameServerLoops, AClientWhoseDropIsQueuedWhenTheQuitComesIsDroppedOnceWithItsOwnReason)
{
	auto backend = InstallRecordingBackend();
	auto* registry = server->GetClientRegistry();
	ky::ClientRef kicked = registry->MakeClient("kicked-before-the-quit");
	kicked->SetPeer(300, net::PeerAddress());
	std::atomic<int> dropped{0};
	kicked->OnDropped.Connect([&] { ++dropped; });

	std::atomic<bool> flushed{false};
	RunOnMain([&] {
		server->DropClientWithReason(kicked, "admin", 4, "Kicked for spamming.");
		instance->OnQuitRequested("Quit with a drop queued.");
		EXPECT_EQ(dropped.load(), 1) << "the drop ran before the quit returned";
		// Queued by svMain like the drop task, so it runs after it.
		server->GetCallbackList(ky::LoopId::Main).Add([&] { flushed = true; }, true);
	});
	ASSERT_TRUE(WaitUntil([&] { return flushed.load(); }));
	EXPECT_EQ(dropped.load(), 1);
	EXPECT_FALSE(registry->GetClientByGuid("kicked-before-the-quit"));
	EXPECT_EQ(backend->OutOfBand(), std::vector<std::string>{"error Kicked for spamming."});
}

TEST_F(GameServerLoops, EachLoopRecordsItsTicksInItsSeries)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(120));
	std::string text = instance->GetComponent<ky::ServerPerfComponent>()->Serialize();
	for (const char* loop : {"svMain", "svNetwork", "svSync"})
	{
		std::string count = std::string("tickTime_count{name=\"") + loop + "\"} ";
		auto at = text.find(count);
		ASSERT_NE(at, std::string::npos) << loop;
		EXPECT_GT(std::stoi(text.substr(at + count.size())), 0) << loop;
	}
}
}
