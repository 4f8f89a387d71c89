#include "UvTcpServer.h"

#include "LoopSync.h"
#include "TcpServerManager.h"
#include "UvTcpDrain.h"
#include "UvTcpServerStream.h"

#include "Utils.h"

#include <botan/auto_rng.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net
{
namespace
{
// A hand-over message: these four bytes, then the accepted descriptor and
// its peer's address, in the process's own layout (the message never leaves
// the process).
constexpr uint8_t kHandOverMarker[4] = {0x01, 0x02, 0x03, 0x04};
constexpr size_t kHandOverSize = sizeof(kHandOverMarker) + sizeof(uv_os_sock_t) + sizeof(AcceptedSocket::peer);

// Sockets taken without reading ahead after a read ahead found nothing:
// misses then cost a system call per this many connections.
constexpr uint32_t kReadAheadPauseAfterMiss = 15;

std::array<uint8_t, kHandOverSize> MakeHandOver(const AcceptedSocket& accepted)
{
	std::array<uint8_t, kHandOverSize> message;
	uint8_t* out = message.data();
	std::memcpy(out, kHandOverMarker, sizeof(kHandOverMarker));
	out += sizeof(kHandOverMarker);
	std::memcpy(out, &accepted.socket, sizeof(accepted.socket));
	std::memcpy(out + sizeof(accepted.socket), accepted.peer, sizeof(accepted.peer));
	return message;
}

AcceptedSocket ReadHandOver(const uint8_t* message)
{
	AcceptedSocket accepted;
	const uint8_t* in = message + sizeof(kHandOverMarker);
	std::memcpy(&accepted.socket, in, sizeof(accepted.socket));
	std::memcpy(accepted.peer, in + sizeof(accepted.socket), sizeof(accepted.peer));
	return accepted;
}

// Calls each(accepted socket) for every whole message in `bytes`. A stream socket
// may split a message between reads: its start waits in `partial`.
template<typename TEach>
void SplitHandOvers(std::vector<uint8_t>& partial, const uint8_t* bytes, size_t length, TEach&& each)
{
	const uint8_t* end = bytes + length;
	if (!partial.empty())
	{
		size_t missing = std::min(kHandOverSize - partial.size(), length);
		partial.insert(partial.end(), bytes, bytes + missing);
		bytes += missing;
		if (partial.size() < kHandOverSize)
		{
			return;
		}
		AcceptedSocket accepted = ReadHandOver(partial.data());
		partial.clear();
		each(accepted);
	}
	for (; end - bytes >= static_cast<ptrdiff_t>(kHandOverSize); bytes += kHandOverSize)
	{
		each(ReadHandOver(bytes));
	}
	partial.assign(bytes, end);
}
}

UvTcpServer::UvTcpServer(TcpServerManager* manager) : m_manager(manager)
{
	// Made fresh for every server; it lives only in memory.
	Botan::AutoSeeded_RNG rng(1024);
	rng.randomize(m_key.data(), m_key.size());
}

UvTcpServer::~UvTcpServer() = default;

bool UvTcpServer::Listen(std::shared_ptr<uvw::TcpHandle>&& socket)
{
	m_listenSocket = std::move(socket);

	m_listenSocket->On<uvw::ErrorEvent>([this](uvw::ErrorEvent& error, uvw::TcpHandle&) { OnListenError(error.code); });

	// Accepted sockets inherit no-delay from the listener, which saves each
	// connection a system call of its own: answers leave as they are written.
	m_listenSocket->NoDelay(true);
	m_inListen = true;
	StartAccepting();
	m_inListen = false;

	int count = GetWorkerCount(std::thread::hardware_concurrency());
	for (int index = 0; index < count; ++index)
	{
		int fds[2];
		if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
		{
			// This worker stays out of the rotation, like one whose pipe failed.
			continue;
		}

		AddWorkerPipe(fds[0]);

		auto worker = std::make_shared<UvTcpChildServer>(this, fds[1], m_key, index);
		worker->GetLoop()->EnqueueCallback([worker = worker.get()] { worker->Initialize(); });
		m_workers.push_back(std::move(worker));
	}
	return true;
}

void UvTcpServer::AddWorkerPipe(int fd)
{
	auto pipe = m_listenSocket->GetLoop()->Resource<uvw::PipeHandle>(false);
	if (!pipe || pipe->Open(fd) != 0)
	{
		close(fd);
		if (pipe)
		{
			pipe->Close();
		}
		return;
	}

	// The key may arrive in pieces; it is checked as soon as 16 bytes are in.
	auto received = std::make_shared<std::vector<uint8_t>>();
	pipe->On<uvw::DataEvent>([this, received](uvw::DataEvent& data, uvw::PipeHandle& handle) {
		auto self = std::static_pointer_cast<uvw::PipeHandle>(handle.shared_from_this());
		if (!m_pendingPipes.contains(self))
		{
			return;
		}
		received->insert(received->end(), data.data, data.data + data.length);

		size_t compared = std::min(received->size(), m_key.size());
		if (received->size() > m_key.size() || std::memcmp(received->data(), m_key.data(), compared) != 0)
		{
			m_pendingPipes.erase(self);
			handle.Clear();
			handle.Close();
			return;
		}
		if (received->size() == m_key.size())
		{
			received->clear();
			m_registeredPipes.push_back(self);
			while (!m_waitingClients.empty())
			{
				AcceptedSocket accepted = m_waitingClients.front();
				m_waitingClients.pop_front();
				Dispatch(accepted);
			}
		}
	});
	pipe->On<uvw::EndEvent>([this](uvw::EndEvent&, uvw::PipeHandle& handle) {
		m_pendingPipes.erase(std::static_pointer_cast<uvw::PipeHandle>(handle.shared_from_this()));
	});

	pipe->ReadStart();
	m_pendingPipes.insert(pipe);
}

void UvTcpServer::OnListenError(int code)
{
	trace("Listening on socket failed - libuv error %s.\n", uv_err_name(code));
	if (m_inListen)
	{
		m_listenStatus = code;
	}
	trace("error on connection: %s\n", uv_strerror(code));
}

void UvTcpServer::StartAccepting()
{
	uv_os_fd_t fd;
	if (m_listenSocket->ListenUnaccepted(kBacklog) != 0 || uv_fileno(m_listenSocket->RawHandle(), &fd) != 0)
	{
		return;
	}
	m_listenFd = fd;
	m_acceptPoll = m_listenSocket->GetLoop()->Resource<uvw::PollHandle>(fd);
	if (!m_acceptPoll)
	{
		OnListenError(UV_ENOMEM);
		return;
	}
	m_acceptPoll->On<uvw::PollEvent>([this](uvw::PollEvent&, uvw::PollHandle&) { AcceptPending(); });
	m_acceptPoll->On<uvw::ErrorEvent>([this](uvw::ErrorEvent& error, uvw::PollHandle&) { OnListenError(error.code); });
	m_acceptPoll->Start(UV_READABLE);
}

void UvTcpServer::AcceptPending()
{
	// The accept loop only passes sockets on: a handle of its own for each
	// would be made only to be closed again.
	for (;;)
	{
		AcceptedSocket accepted;
		socklen_t length = sizeof(accepted.peer);
		accepted.socket = accept4(m_listenFd, reinterpret_cast<sockaddr*>(accepted.peer), &length,
		                          SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (accepted.socket >= 0)
		{
			Dispatch(accepted);
			continue;
		}
		int error = errno;
		if (error == EINTR || error == ECONNABORTED)
		{
			continue;
		}
		if (error == EAGAIN || error == EWOULDBLOCK)
		{
			return;
		}
		if ((error == EMFILE || error == ENFILE) && ShedPending())
		{
			return;
		}
		OnListenError(uv_translate_sys_error(error));
		return;
	}
}

bool UvTcpServer::ShedPending()
{
	// Out of descriptors, the pending connections cannot be taken, and the
	// listening socket would be reported ready for ever. The loop keeps a
	// spare descriptor for this: let go of it, take and close what waits
	// (each of those peers sees its connection end), and take it back.
	// Peers are shed only while the shortage lasts: once a second
	// descriptor can be had beside the one just accepted, that peer is
	// served, and so are those after it.
	uv_loop_t* loop = m_listenSocket->GetLoop()->Raw();
	if (loop->emfile_fd < 0)
	{
		return false;
	}
	close(loop->emfile_fd);
	loop->emfile_fd = -1;
	bool drained = false;
	for (;;)
	{
		AcceptedSocket accepted;
		socklen_t length = sizeof(accepted.peer);
		accepted.socket = accept4(m_listenFd, reinterpret_cast<sockaddr*>(accepted.peer), &length,
		                          SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (accepted.socket < 0)
		{
			if (errno == EINTR || errno == ECONNABORTED)
			{
				continue;
			}
			drained = errno == EAGAIN || errno == EWOULDBLOCK;
			break;
		}
		int probe = fcntl(accepted.socket, F_DUPFD_CLOEXEC, 0);
		if (probe >= 0)
		{
			close(probe);
			Dispatch(accepted);
			drained = true;
			break;
		}
		close(accepted.socket);
	}
	int spare = open("/", O_RDONLY | O_CLOEXEC);
	if (spare >= 0)
	{
		loop->emfile_fd = spare;
	}
	return drained;
}

void UvTcpServer::Dispatch(const AcceptedSocket& accepted)
{
	if (m_registeredPipes.empty())
	{
		if (m_waitingClients.size() < kBacklog)
		{
			m_waitingClients.push_back(accepted);
		}
		else
		{
			close(accepted.socket);
		}
		return;
	}

	size_t index = static_cast<uint64_t>(static_cast<int64_t>(m_rotation)) % m_registeredPipes.size();
	m_rotation = static_cast<int32_t>(static_cast<uint32_t>(m_rotation) + 1);

	// A message the pipe could not take now waits in the pipe's queue,
	// behind any queued before it.
	auto& pipe = *m_registeredPipes[index];
	if (pipe.WriteQueueSize() == 0 && SendHandOver(pipe, accepted))
	{
		return;
	}
	QueueHandOver(pipe, accepted, 0);
}

bool UvTcpServer::SendHandOver(uvw::PipeHandle& pipe, const AcceptedSocket& accepted)
{
	uv_os_fd_t fd;
	if (uv_fileno(pipe.RawHandle(), &fd) != 0)
	{
		return false;
	}

	auto message = MakeHandOver(accepted);
	ssize_t sent;
	do
	{
		sent = send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
	} while (sent < 0 && errno == EINTR);
	if (sent <= 0)
	{
		return false;
	}
	if (static_cast<size_t>(sent) < message.size())
	{
		// The worker holds the start already: the rest must follow it.
		QueueHandOver(pipe, accepted, static_cast<size_t>(sent));
	}
	return true;
}

void UvTcpServer::QueueHandOver(uvw::PipeHandle& pipe, const AcceptedSocket& accepted, size_t sent)
{
	auto message = MakeHandOver(accepted);
	size_t rest = message.size() - sent;
	std::unique_ptr<char[]> bytes(new char[rest]);
	std::memcpy(bytes.get(), message.data() + sent, rest);
	// A message the pipe never took leaves the socket with nobody: it is
	// lost, like a connection whose hand-over write fails.
	pipe.Write(std::move(bytes), static_cast<unsigned int>(rest), [client = accepted.socket](int status) {
		if (status != 0)
		{
			close(client);
		}
	});
}

void UvTcpServer::Teardown()
{
	RunOnLoopAndWait(m_manager->GetLoopHolder(), [this] {
		m_tornDown = true;
		if (m_acceptPoll)
		{
			m_acceptPoll->Clear();
			m_acceptPoll->Close();
		}
		if (m_listenSocket)
		{
			m_listenSocket->Clear();
			m_listenSocket->Close();
		}
		for (auto& pipe : m_pendingPipes)
		{
			pipe->Clear();
			pipe->Close();
		}
		m_pendingPipes.clear();
		m_registeredPipes.clear();
		for (const AcceptedSocket& accepted : m_waitingClients)
		{
			close(accepted.socket);
		}
		m_waitingClients.clear();
	});

	for (auto& worker : m_workers)
	{
		RunOnLoopAndWait(worker->GetLoop(), [&worker] { worker->Teardown(); });
	}
	// OnConnectionClosed fires from the close callbacks, which run at the
	// end of the turn that closed the sockets.
	for (auto& worker : m_workers)
	{
		WaitForLoopTurnEnd(worker->GetLoop());
	}
}

UvTcpChildServer::UvTcpChildServer(UvTcpServer* server, int workerFd, const PipeKey& key, int index)
    : m_workerFd(workerFd), m_key(key), m_server(server)
{
	m_loopName = fmt::sprintf("tcp%d", index);
	m_loop = Instance<UvLoopManager>::Get()->GetOrCreate(m_loopName);
}

void UvTcpChildServer::Initialize()
{
	m_workerPipe = m_loop->Get()->Resource<uvw::PipeHandle>(false);
	if (!m_workerPipe || m_workerPipe->Open(m_workerFd) != 0)
	{
		close(m_workerFd);
		m_workerFd = -1;
		if (m_workerPipe)
		{
			m_workerPipe->Close();
			m_workerPipe.reset();
		}
		return;
	}
	m_workerFd = -1;

	m_workerPipe->On<uvw::DataEvent>(
	    [this](uvw::DataEvent& data, uvw::PipeHandle&) { OnHandOverBytes(data.data, data.length); });
	m_workerPipe->ReadStart();

	std::unique_ptr<char[]> key(new char[m_key.size()]);
	std::memcpy(key.get(), m_key.data(), m_key.size());
	m_workerPipe->Write(std::move(key), static_cast<unsigned int>(m_key.size()));
}

void UvTcpChildServer::OnHandOverBytes(const char* data, size_t length)
{
	SplitHandOvers(m_partialMessage, reinterpret_cast<const uint8_t*>(data), length,
	               [this](const AcceptedSocket& accepted) { OpenStream(accepted); });
}

void UvTcpChildServer::OpenStream(const AcceptedSocket& accepted)
{
	auto handle = m_loop->Get()->Resource<uvw::TcpHandle>();
	if (!handle)
	{
		close(accepted.socket);
		return;
	}

	TcpServerManager* manager = m_server->GetManager();
	uint64_t timeoutMs = uint64_t(manager->ReadTcpConnectionTimeoutSeconds()) * 1000;
	uint64_t headTimeoutMs = uint64_t(manager->ReadTcpHeadTimeoutSeconds()) * 1000;
	fwRefContainer<UvTcpServerStream> stream = MakeRef<UvTcpServerStream>(this, timeoutMs, headTimeoutMs);
	if (!stream->Accept(*m_workerPipe, accepted, std::move(handle)))
	{
		return;
	}

	m_streams.insert(stream);

	const auto& callback = m_server->GetConnectionCallback();
	if (callback)
	{
		callback(fwRefContainer<TcpServerStream>(stream.GetRef()));
	}

	// A client that sends its request as soon as it has connected often
	// beats the hand-over here: its request is then answered at once. When
	// the requests come later (the client's connect and its write are a
	// wake-up apart, ours are two), the read only costs a system call, so
	// after a read that found nothing the next few sockets wait for the
	// loop to report them readable.
	if (m_readAheadPause > 0)
	{
		--m_readAheadPause;
		return;
	}
	if (!stream->ReadWaiting())
	{
		m_readAheadPause = kReadAheadPauseAfterMiss;
	}
}

void UvTcpChildServer::CloseUnreadSockets(int pipeFd)
{
	// The accept loop has stopped writing: what the pipe holds now is all
	// that will ever come.
	uint8_t buffer[64 * kHandOverSize];
	for (;;)
	{
		ssize_t length = recv(pipeFd, buffer, sizeof(buffer), MSG_DONTWAIT);
		if (length < 0 && errno == EINTR)
		{
			continue;
		}
		if (length <= 0)
		{
			break;
		}
		SplitHandOvers(m_partialMessage, buffer, static_cast<size_t>(length),
		               [](const AcceptedSocket& accepted) { close(accepted.socket); });
	}
	m_partialMessage.clear();
}

void UvTcpChildServer::RemoveStream(UvTcpServerStream* stream)
{
	m_streams.erase(fwRefContainer<UvTcpServerStream>(stream));
}

void UvTcpChildServer::Drain(const std::shared_ptr<uvw::TcpHandle>& socket, bool peerMaySend)
{
	// A socket closed at once is closing already: the teardown has nothing
	// to close.
	if (CloseIfNothingToDrain(socket, peerMaySend))
	{
		return;
	}
	uvw::TcpHandle* key = socket.get();
	m_draining.emplace(key, socket);
	socket->Once<uvw::CloseEvent>([this, key](uvw::CloseEvent&, uvw::TcpHandle&) { m_draining.erase(key); });
	DrainAndClose(socket, peerMaySend);
}

void UvTcpChildServer::Teardown()
{
	if (m_workerFd >= 0)
	{
		CloseUnreadSockets(m_workerFd);
		close(m_workerFd);
		m_workerFd = -1;
	}
	if (m_workerPipe)
	{
		uv_os_fd_t fd;
		if (uv_fileno(m_workerPipe->RawHandle(), &fd) == 0)
		{
			CloseUnreadSockets(fd);
		}
		m_workerPipe->Clear();
		m_workerPipe->Close();
		m_workerPipe.reset();
	}

	auto streams = std::move(m_streams);
	m_streams.clear();
	for (auto& stream : streams)
	{
		stream->CloseForTeardown();
	}
	auto draining = std::move(m_draining);
	m_draining.clear();
	for (auto& [key, socket] : draining)
	{
		if (auto handle = socket.lock())
		{
			handle->Close();
		}
	}
}
}
