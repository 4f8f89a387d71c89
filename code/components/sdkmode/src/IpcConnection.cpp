// Transport of the editor link. libuv 1.44 cannot connect a pipe handle to
// an abstract socket name, so the socket is connected by hand (a Unix
// stream connect completes or fails at once) and handed to uv_pipe_open.
// Only a peer of the server's own user (or root) may drive the server.

#include "IpcConnection.h"

#include "UvLoopManager.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kydk
{
namespace
{
// Tries the name at its own length, then padded with NULs to the whole
// address: Node's listeners (the usual editor) bind the padded form.
int ConnectAbstract(const std::string& name, int& connected)
{
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	size_t nameLength = std::min(name.size(), sizeof(address.sun_path) - 1);
	std::memcpy(address.sun_path + 1, name.data(), nameLength);
	const socklen_t lengths[] = {static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nameLength),
	                             static_cast<socklen_t>(sizeof(address))};
	int error = 0;
	for (socklen_t length : lengths)
	{
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		if (fd < 0)
		{
			return errno;
		}
		if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
		{
			connected = fd;
			return 0;
		}
		error = errno;
		close(fd);
		if (error != ECONNREFUSED)
		{
			break;
		}
	}
	return error;
}
}

IpcConnection::IpcConnection(std::string socketName) : m_socketName(std::move(socketName)) {}

IpcConnection::~IpcConnection() = default;

void IpcConnection::AddMethodHandler(const std::string& name, IpcMethodHandler handler)
{
	m_methods.try_emplace(name, std::move(handler));
}

void IpcConnection::AddEventHandler(const std::string& name, IpcEventHandler handler)
{
	m_events.try_emplace(name, std::move(handler));
}

void IpcConnection::Start()
{
	auto* manager = Instance<net::UvLoopManager>::Get();
	m_loop = manager->GetOrCreate("sdkIpc");
	m_mainLoop = manager->GetOrCreate("svMain");
	// The socket's handle is never closed and points back here: the link
	// holds itself until the process ends, as the mode's registry does.
	AddRef();
	fwRefContainer<IpcConnection> self(this);
	m_loop->EnqueueCallback([self] { self->Connect(); });
}

void IpcConnection::Connect()
{
	int fd = -1;
	int error = ConnectAbstract(m_socketName, fd);
	if (error != 0)
	{
		Fail(fmt::format("IPC channel error: {}", uv_strerror(uv_translate_sys_error(error))));
		return;
	}
	std::string why;
	if (!PeerIsTrusted(fd, why))
	{
		close(fd);
		Fail(fmt::format("IPC channel error: {}", why));
		return;
	}

	m_pipe = new uv_pipe_t;
	uv_pipe_init(m_loop->GetLoop(), m_pipe, 0);
	m_pipe->data = this;
	if (int error = uv_pipe_open(m_pipe, fd); error != 0)
	{
		close(fd);
		Fail(fmt::format("IPC channel error: {}", uv_strerror(error)));
		return;
	}
	error = uv_read_start(
	    reinterpret_cast<uv_stream_t*>(m_pipe),
	    [](uv_handle_t*, size_t suggested, uv_buf_t* buffer) {
		    buffer->base = new char[suggested];
		    buffer->len = suggested;
	    },
	    [](uv_stream_t* stream, ssize_t count, const uv_buf_t* buffer) {
		    static_cast<IpcConnection*>(stream->data)->HandleRead(count, buffer);
		    delete[] buffer->base;
	    });
	if (error != 0)
	{
		Fail(fmt::format("IPC channel error: {}", uv_strerror(error)));
		return;
	}
	m_connected = true;
	WriteQueued();
}

bool IpcConnection::PeerIsTrusted(int fd, std::string& why)
{
	ucred peer{};
	socklen_t length = sizeof(peer);
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
	{
		why = fmt::format("the editor's user cannot be checked ({})", std::strerror(errno));
		return false;
	}
	if (peer.uid != getuid() && peer.uid != 0)
	{
		why = fmt::format("the editor runs as user {}, not as this server's user {}", peer.uid, getuid());
		return false;
	}
	return true;
}

void IpcConnection::Send(const nlohmann::json& packet)
{
	auto frame = EncodeFrame(packet);
	if (!frame)
	{
		OnError(std::string(kTooLargeText));
		return;
	}
	m_sendQueue.push(std::move(*frame));
	// The loop's wake-up coalesces; one drain writes everything queued.
	// Before Start there is no loop yet: the connect drains the queue.
	if (m_loop.GetRef())
	{
		fwRefContainer<IpcConnection> self(this);
		m_loop->EnqueueCallback([self] { self->WriteQueued(); });
	}
}

void IpcConnection::SendEvent(const std::string& name, const nlohmann::json& payload)
{
	Send(nlohmann::json::array({int(IpcPacketType::Event), name, payload}));
}

void IpcConnection::Reply(uint32_t id, const nlohmann::json& result)
{
	Send(nlohmann::json::array({int(IpcPacketType::Reply), id, result}));
}

void IpcConnection::ReplyError(uint32_t id, const std::string& message)
{
	Send(nlohmann::json::array({int(IpcPacketType::ErrorReply), id, message}));
}

void IpcConnection::WriteQueued()
{
	if (!m_connected)
	{
		return;
	}
	std::string frame;
	while (m_sendQueue.try_pop(frame))
	{
		struct Write
		{
			uv_write_t request;
			std::string frame;
		};
		auto* write = new Write{{}, std::move(frame)};
		write->request.data = this;
		uv_buf_t buffer = uv_buf_init(write->frame.data(), static_cast<unsigned>(write->frame.size()));
		int error = uv_write(&write->request, reinterpret_cast<uv_stream_t*>(m_pipe), &buffer, 1,
		                     [](uv_write_t* request, int status) {
			                     auto* done = reinterpret_cast<Write*>(request);
			                     auto* self = static_cast<IpcConnection*>(request->data);
			                     delete done;
			                     if (status != 0)
			                     {
				                     self->Fail(fmt::format("IPC channel error: {}", uv_strerror(status)));
			                     }
		                     });
		if (error != 0)
		{
			delete write;
			Fail(fmt::format("IPC channel error: {}", uv_strerror(error)));
			return;
		}
	}
}

void IpcConnection::HandleRead(ssize_t count, const uv_buf_t* buffer)
{
	if (count == UV_EOF)
	{
		Fail("IPC channel has been closed remotely");
		return;
	}
	if (count < 0)
	{
		Fail(fmt::format("IPC channel error: {}", uv_strerror(static_cast<int>(count))));
		return;
	}
	std::lock_guard lock(m_receiveLock);
	m_reader.Feed(std::string_view(buffer->base, static_cast<size_t>(count)),
	              [this](std::string&& text) { HandleText(std::move(text)); });
}

void IpcConnection::HandleText(std::string&& text)
{
	fwRefContainer<IpcConnection> self(this);
	auto decoded = DecodePacket(text);
	if (auto* malformed = std::get_if<IpcMalformed>(&decoded))
	{
		OnBadPacket(malformed->error);
	}
	else if (auto* request = std::get_if<IpcRequest>(&decoded))
	{
		auto found = m_methods.find(request->method);
		if (found != m_methods.end())
		{
			m_mainLoop->EnqueueCallback([handler = &found->second, request = std::move(*request), self] {
				(*handler)(request.payload, request.id, self);
			});
		}
	}
	else if (auto* event = std::get_if<IpcEvent>(&decoded))
	{
		auto found = m_events.find(event->name);
		if (found != m_events.end())
		{
			m_mainLoop->EnqueueCallback(
			    [handler = &found->second, event = std::move(*event), self] { (*handler)(event.payload, self); });
		}
	}
}

void IpcConnection::Fail(const std::string& text)
{
	// The link is not retried: after its first failure it stops reading and
	// the mode ends the server.
	if (m_pipe && !m_failed)
	{
		uv_read_stop(reinterpret_cast<uv_stream_t*>(m_pipe));
	}
	m_connected = false;
	m_failed = true;
	OnError(text);
}
}
