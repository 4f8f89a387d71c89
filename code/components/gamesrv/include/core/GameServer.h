#pragma once

// ky::GameServer: the per-instance heart of the game channel. It declares
// the server's settings, holds the net backend, and runs its work on three
// named loops, each a libuv loop on a thread of its own:
//   svMain     the frame every 50 ms (timed callbacks, console buffer, game
//              name guard, OnTick), and the main callback list;
//   svNetwork  the network tick every 10 ms (OnNetworkTick, the send queue,
//              the backend's Process) and the 25 ms send timer;
//   svSync     the sync tick (OnSyncTick) after 12 ms, then every 8 ms.
// Work crosses threads only through the three callback lists and the send
// queue. svNetwork and svSync start when the server attaches to its
// instance; svMain once the instance's configuration has run.
//
// Lifetime: created by the instance's creation hook and held by the
// instance's registry for the rest of the process; never destroyed while the
// loops run.

#include "core/ClientSender.h"
#include "core/ClientRef.h"
#include "ComponentHolder.h"
#include "core/GameServerParts.h"
#include "KyExport.h"
#include "core/NetBackend.h"
#include "Registry.h"
#include "core/TimedCallbacks.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

template<typename T>
class ConVar;

namespace se
{
class Context;
}

namespace ky
{
// sv_master1's built-in value: the server-list ingress. A deployment names
// its own.
inline constexpr std::string_view kDefaultListingAddress =
    "https://list.quovan.invalid/server/heartbeat.php?work=heartbeat";

class CallbackList;
class ClientRegistry;
enum class GameName : int32_t;
class SendQueue;
class ServerInstanceBase;
class ServerLoop;
class UdpInterceptor;

enum class LoopId : int
{
	Main = 0,
	Network = 1,
	Sync = 2,
};

class KY_EXPORT GameServer : public fwRefCountable,
                            public IAttached<ServerInstanceBase>,
                            public ComponentHolderImpl<GameServer>,
                            public ClientSender
{
public:
	GameServer();
	~GameServer() override;

	// Loop-state fields are written by three threads: keep the object on its
	// own cache lines.
	static void* operator new(size_t size) { return ::operator new(size, std::align_val_t{128}); }
	static void operator delete(void* pointer) { ::operator delete(pointer, std::align_val_t{128}); }

	// The instance's console variable as text; empty when there is none.
	virtual std::string GetVariable(const std::string& name);

	// Any thread. The first drop of a client wins; the rest of it runs on
	// svMain: the client is told, playerDropped is raised, the host role is
	// freed and the record leaves the registry. An empty reason becomes
	// "Dropped.".
	virtual void DropClientWithReason(const ClientRef& client, const std::string& resource, int code,
	                                  const std::string& reason);

	// Any thread: a kick, asked for by a resource's script (DropPlayer, with
	// the resource's name) or by an operator (clientkick, with none). The
	// drop above, with the code for drops a resource asked for.
	void KickClient(const ClientRef& client, const std::string& resource, const std::string& reason);

	// Any thread, when the instance is asked to quit: drops every client
	// with the reason, and returns once each drop has run and its datagram
	// has been handed to the socket (the process ends right after), or
	// once a loop has not answered within a few seconds.
	void DropClientsForQuit(const std::string& reason);

	// Any thread: brings the next heartbeat to at most 15 seconds from now;
	// the time of the next heartbeat.
	virtual int64_t ScheduleHeartbeatSoon();

	// svMain, in the frame: a heartbeat round when one is due.
	void RunHeartbeat();

	// Any thread: a script's FLAG_SERVER_AS_PRIVATE, for the heartbeat.
	void FlagHeartbeatPrivate(bool flagged);

	// While attaching: the parts the layers above bring.
	void SetClients(std::unique_ptr<ClientsPart> clients) { m_clients = std::move(clients); }
	void SetHeartbeat(std::unique_ptr<HeartbeatPart> heartbeat) { m_heartbeat = std::move(heartbeat); }
	void SetOutOfBand(std::unique_ptr<OutOfBandPart> outOfBand) { m_outOfBand = std::move(outOfBand); }

	// Declares the settings, creates the backend and starts svNetwork and
	// svSync; svMain starts on the instance's OnConfigurationDone.
	void AttachToObject(ServerInstanceBase* instance) override;

	// svMain: one main frame of the given length.
	void RunFrame(int64_t tickMs);

	// svNetwork.
	void RunNetworkTick();
	void RunSendTimer();

	// svSync.
	void RunSyncTick();

	// Any thread: runs the callback in the first frame whose server time
	// reaches now + delay.
	void ArmTimedCallback(std::function<void()>&& callback, int64_t delayMs);

	// Server time in milliseconds: the clock at construction, advanced by
	// each frame's length. Any thread.
	int64_t GetServerTime() const { return m_serverTime.load(); }

	CallbackList& GetCallbackList(LoopId loop) { return *m_callbackLists[static_cast<int>(loop)]; }

	GameServerDevUved* GetNetBackend() { return m_netBackend.GetRef(); }

	// svNetwork: the backend the UDP channel brings in place of the hostless
	// one.
	void SetNetBackend(const fwRefContainer<GameServerDevUved>& backend) { m_netBackend = backend; }

	// svNetwork: what the backend asks of the layers above it; null until
	// the game channel's routing is connected.
	NetBackendHost* GetNetBackendHost() { return m_netBackendHost.get(); }

	// Before the server attaches.
	void SetNetBackendHost(std::unique_ptr<NetBackendHost> host) { m_netBackendHost = std::move(host); }

	// The instance's registry; the clients' part gives it while the server
	// attaches.
	ClientRegistry* GetClientRegistry() { return m_clientRegistry; }
	void SetClientRegistry(ClientRegistry* registry) { m_clientRegistry = registry; }

	ServerInstanceBase* GetInstance() { return m_instance; }

	// Starts svMain; connected to the instance's OnConfigurationDone.
	void StartMainLoop();

	// Any thread: one raw datagram from every UDP endpoint, sent on
	// svNetwork; prefixed by four 0xFF bytes unless told otherwise.
	void SendOutOfBand(const net::PeerAddress& to, std::string_view data, bool prefix = true);

	// svNetwork: a datagram before ENet sees it. Out-of-band queries (four
	// 0xFF bytes first) are answered here, others go to the instance's
	// UdpInterceptor; true when the datagram was taken. `waited`: since it
	// reached the socket.
	bool HandleOutOfBand(const uint8_t* data, size_t length, const net::PeerAddress& from,
	                     std::chrono::milliseconds waited);

	// Any thread: a pooled copy of the packet goes on the send queue.
	void QueuePacket(int32_t peer, int32_t channel, const net::Buffer& buffer, NetPacketType type) override;
	// Any thread: the backend resets the peer on svNetwork.
	void ResetPeer(int32_t peer) override;
	// Any thread: the backend's view of the peer.
	void GetPeer(int32_t peer, NetPeerStorage& storage) override;

	// svNetwork: hands every queued packet to the backend.
	void DrainSendQueue();

	// Any thread: the buffer, reliably on channel 0, to every client that is
	// not dropping and has a peer.
	void SendToAllClients(const net::Buffer& buffer);

	// Fired at the end of every main frame; at the start of every network
	// tick; at every sync tick. Handlers are connected during start-up.
	fwEvent<> OnTick;
	fwEvent<> OnNetworkTick;
	fwEvent<> OnSyncTick;

	// Fired once while attaching, after the backend exists.
	fwEvent<ServerInstanceBase*> OnAttached;

	// The most recently constructed game server, or null once it is gone:
	// for the posts components make with neither a client nor a calling
	// resource to find theirs by (gscomms_execute_callback_*). A client
	// sends through its registry's sender, a native acts on
	// CallingGameServer().
	static GameServer* GetCurrent();

	// Fired by the instance's creation hook for each new game server, before
	// it attaches: the game channel connects its routing and UDP endpoints.
	// Handlers are connected while the library loads.
	static fwEvent<GameServer*>& OnCreate();

private:
	void StartLoop(LoopId loop);
	void GuardGameName();

	std::atomic<int64_t> m_serverTime;
	ServerInstanceBase* m_instance = nullptr;

	// Settings. gamename lives in the process-wide manager and its entry is
	// also registered in the instance's console, so that `set gamename`
	// typed there reaches it (and the frame can revert it). The others are
	// the rows of one table (GameServer.cpp).
	std::unique_ptr<ConVar<ky::GameName>> m_gameNameVar;
	std::vector<std::unique_ptr<ConVar<std::string>>> m_textSettings;
	std::vector<std::unique_ptr<ConVar<bool>>> m_flagSettings;
	std::vector<std::unique_ptr<ConVar<float>>> m_limitSettings;
	// Read by svNetwork at every tick.
	ConVar<bool>* m_useAccurateSends = nullptr;
	// svMain only: the game name the server started with.
	std::string m_lastGameName;

	std::unique_ptr<ClientsPart> m_clients;
	std::unique_ptr<HeartbeatPart> m_heartbeat;
	std::unique_ptr<OutOfBandPart> m_outOfBand;

	// The instance's interceptors, taken while attaching; they get the send
	// function at the first datagram (svNetwork only, as the flag).
	fwRefContainer<UdpInterceptor> m_udpInterceptor;
	bool m_interceptorSendGiven = false;

	// Made current on every thread that acts for the server.
	fwRefContainer<se::Context> m_accessContext;

	// Held by the instance for its life.
	ClientRegistry* m_clientRegistry = nullptr;
	fwRefContainer<GameServerDevUved> m_netBackend;
	std::unique_ptr<NetBackendHost> m_netBackendHost;

	TimedCallbacks m_timedCallbacks;

	// Indexed by LoopId; each list is run by its loop's thread.
	std::array<std::unique_ptr<CallbackList>, 3> m_callbackLists;

	// Indexed by LoopId; each state is made and used on its loop's thread.
	std::array<std::unique_ptr<ServerLoop>, 3> m_loops;

	// Producers: any thread; consumer: svNetwork.
	std::unique_ptr<SendQueue> m_sendQueue;
};
}

DECLARE_INSTANCE_TYPE(ky::GameServer)
