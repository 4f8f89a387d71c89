#pragma once

// The listening side of the libuv TCP server. A UvTcpServer owns the
// listening socket on the manager's accept loop and only accepts: each
// accepted socket is passed through a socketpair to one of the worker
// endpoints (UvTcpChildServer), one per worker loop "tcp%d", which wraps it in
// a UvTcpServerStream. All of a connection's I/O therefore runs on one worker
// loop thread.
//
// The workers are threads of this process and share its descriptor table, so
// a hand-over message carries the accepted descriptor itself: the socket
// changes owner, not descriptor. Attaching it to the message instead would
// make the kernel duplicate it for the receiver and leave the accept loop a
// copy to close, which costs each connection far more than the bytes do.
//
// Each worker proves itself by sending the server's random 16-byte key over
// its pipe before it is put into the dispatch rotation; connections accepted
// before any worker registered wait (up to the listen backlog) instead of
// being dropped.

#include "TcpServer.h"
#include "UvLoopManager.h"
#include "uvw/Handles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <netinet/in.h>

namespace net
{
class TcpServerManager;
class UvTcpServer;
class UvTcpServerStream;

using PipeKey = std::array<uint8_t, 16>;

// An accepted socket and its peer's address, which the accept gave with it.
struct AcceptedSocket
{
	uv_os_sock_t socket = -1;
	// Holds an IPv4 or IPv6 address, the only peers of TCP; zero past it.
	alignas(sockaddr_in6) uint8_t peer[sizeof(sockaddr_in6)] = {};
};

class UvTcpChildServer
{
public:
	UvTcpChildServer(UvTcpServer* server, int workerFd, const PipeKey& key, int index);

	// On the worker loop: opens the worker pipe and sends the key.
	void Initialize();
	// On the worker loop: closes the pipe and every stream at once.
	void Teardown();

	void RemoveStream(UvTcpServerStream* stream);
	// Takes the socket of a stream that closed in order (UvTcpDrain.h):
	// drained until it closes, or closed at once by the teardown.
	void Drain(const std::shared_ptr<uvw::TcpHandle>& socket, bool peerMaySend);
	UvTcpServer* GetServer() const { return m_server; }
	const fwRefContainer<UvLoopHolder>& GetLoop() const { return m_loop; }

private:
	// Bytes arrived on the worker pipe: every whole hand-over message in them
	// becomes a stream.
	void OnHandOverBytes(const char* data, size_t length);
	void OpenStream(const AcceptedSocket& accepted);
	// Teardown: closes the sockets of the messages still unread in the pipe.
	void CloseUnreadSockets(int pipeFd);

	// Worker loop only.
	std::shared_ptr<uvw::PipeHandle> m_workerPipe;
	// Our end of the socketpair until Initialize adopts it.
	int m_workerFd;
	PipeKey m_key;
	std::string m_loopName;
	fwRefContainer<UvLoopHolder> m_loop;
	// Open streams of this endpoint; worker loop only.
	std::set<fwRefContainer<UvTcpServerStream>> m_streams;
	// Worker loop only: the start of a hand-over message whose rest has not
	// arrived yet.
	std::vector<uint8_t> m_partialMessage;
	// Worker loop only: sockets still to be taken without a read of what
	// they hold, after a read that found nothing (OpenStream).
	uint32_t m_readAheadPause = 0;
	// Sockets of closed streams still draining; worker loop only. Each
	// leaves as its close completes: the teardown closes them all, so none
	// is left to call back into a server that is gone, or to report its
	// close to a manager that is.
	std::unordered_map<uvw::TcpHandle*, std::weak_ptr<uvw::TcpHandle>> m_draining;
	UvTcpServer* m_server;
};

class UvTcpServer final : public TcpServer
{
public:
	explicit UvTcpServer(TcpServerManager* manager);
	~UvTcpServer() override;

	// On the accept loop, with a socket already bound. Always true; failures
	// show as error events traced on the listening socket, and the listen's
	// own outcome as GetListenStatus.
	bool Listen(std::shared_ptr<uvw::TcpHandle>&& socket);

	// Accept loop only, after Listen: 0 when the socket listens, else the
	// libuv error the listen failed with.
	int GetListenStatus() const { return m_listenStatus; }

	// Stops listening and closes every worker pipe and connection, waiting
	// for the loops; not on one of those loop threads.
	void Teardown();

	TcpServerManager* GetManager() const { return m_manager; }

	// Worker count for a machine: half the hardware threads, 1 to 8.
	static int GetWorkerCount(unsigned hardwareThreads)
	{
		return static_cast<int>(std::clamp(hardwareThreads / 2, 1u, 8u));
	}

private:
	static constexpr int kBacklog = 128;

	// Traced, and the listen's outcome while Listen runs.
	void OnListenError(int code);
	// Listens, and polls the socket to accept what arrives: libuv would
	// accept each socket without its peer's address, which the worker would
	// then have to ask for with a system call of its own.
	void StartAccepting();
	void AcceptPending();
	// Out of descriptors: closes the connections that wait. False when they
	// could not all be taken.
	bool ShedPending();
	// Hands an accepted socket to the next worker in the rotation; the
	// socket belongs to that worker once the pipe has taken the message.
	void Dispatch(const AcceptedSocket& accepted);
	// Sends the hand-over message for `accepted`; false when the pipe takes
	// nothing now.
	static bool SendHandOver(uvw::PipeHandle& pipe, const AcceptedSocket& accepted);
	// The message from byte `sent` on through the pipe's write queue, for a
	// pipe that is behind.
	static void QueueHandOver(uvw::PipeHandle& pipe, const AcceptedSocket& accepted, size_t sent);
	void AddWorkerPipe(int fd);

	TcpServerManager* m_manager;
	// Accept loop only: the listening socket, its descriptor once it listens
	// and the poll that tells when connections wait on it.
	std::shared_ptr<uvw::TcpHandle> m_listenSocket;
	uv_os_fd_t m_listenFd = -1;
	std::shared_ptr<uvw::PollHandle> m_acceptPoll;
	// One per worker loop; owned here, created by Listen on the accept loop.
	std::vector<std::shared_ptr<UvTcpChildServer>> m_workers;
	// Accept loop only: the dispatch rotation, in order of registration.
	std::vector<std::shared_ptr<uvw::PipeHandle>> m_registeredPipes;
	// Accept loop only: every listener-side pipe not yet dropped.
	std::set<std::shared_ptr<uvw::PipeHandle>> m_pendingPipes;
	// Accept loop only: connections accepted before any worker registered.
	std::deque<AcceptedSocket> m_waitingClients;
	int32_t m_rotation = 0;
	// Accept loop only: the listen's outcome, and whether Listen runs (an
	// error event then belongs to the listen itself).
	int m_listenStatus = 0;
	bool m_inListen = false;
	PipeKey m_key;
	bool m_tornDown = false;
};
}
