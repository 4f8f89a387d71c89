#pragma once

// The server's end of the editor link: an abstract Unix stream socket that
// the editor listens on and the server connects to once. Input is cut into
// frames and decoded on the "sdkIpc" loop; method and event handlers run on
// the "svMain" loop in arrival order; any thread may send.
//
// Threads: the socket, the read state and the connected flag belong to the
// "sdkIpc" loop thread. Other threads touch only the send queue and post
// the drain to the loop. The handler tables are filled before Start and only read
// afterwards.

#include "IpcFrameReader.h"
#include "IpcPacket.h"
#include "Registry.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <tbb/concurrent_queue.h>
#include <uv.h>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net
{
class UvLoopHolder;
}

namespace kydk
{
class IpcConnection;

using IpcMethodHandler = std::function<void(const nlohmann::json&, uint32_t, const fwRefContainer<IpcConnection>&)>;
using IpcEventHandler = std::function<void(const nlohmann::json&, const fwRefContainer<IpcConnection>&)>;

class IpcConnection : public fwRefCountable
{
public:
	// The socket name without its leading NUL.
	explicit IpcConnection(std::string socketName);
	~IpcConnection() override;

	// A second handler under one name is ignored.
	void AddMethodHandler(const std::string& name, IpcMethodHandler handler);
	void AddEventHandler(const std::string& name, IpcEventHandler handler);

	// Connects on the "sdkIpc" loop; called once, after the handlers are in.
	void Start();

	// Any thread. Frames sent before the connect completes leave, in order,
	// once it has.
	void Send(const nlohmann::json& packet);
	void SendEvent(const std::string& name, const nlohmann::json& payload);
	void Reply(uint32_t id, const nlohmann::json& result);
	void ReplyError(uint32_t id, const std::string& message);

	// One text per failure of the channel (or of a send too large to frame):
	// after a channel failure the link is gone.
	fwEvent<const std::string&> OnError;
	// One text per malformed packet from the editor; the packet is dropped
	// and the next frame is read as usual.
	fwEvent<const std::string&> OnBadPacket;

private:
	void Connect();
	void WriteQueued();
	void HandleRead(ssize_t count, const uv_buf_t* buffer);
	void HandleText(std::string&& text);
	void Fail(const std::string& text);
	bool PeerIsTrusted(int fd, std::string& why);

	std::string m_socketName;
	fwRefContainer<net::UvLoopHolder> m_loop;
	fwRefContainer<net::UvLoopHolder> m_mainLoop;
	// "sdkIpc" thread; handles are closed with the loop at process end.
	uv_pipe_t* m_pipe = nullptr;
	bool m_connected = false;
	bool m_failed = false;
	// Any thread pushes; the "sdkIpc" wake-up pops.
	tbb::concurrent_queue<std::string> m_sendQueue;
	std::unordered_map<std::string, IpcMethodHandler> m_methods;
	std::unordered_map<std::string, IpcEventHandler> m_events;
	// Guards the frame reader for a whole chunk, decoding included.
	std::recursive_mutex m_receiveLock;
	IpcFrameReader m_reader;
};
}

DECLARE_INSTANCE_TYPE(kydk::IpcConnection)
