#pragma once

// A TCP server without a listening socket: it dials out to a relay, keeps a
// control connection open and, when the relay asks, opens worker connections
// that the relay pairs with its clients. A started worker is handed to the
// connection callback as an ordinary stream.
//
// Wire format on control and worker connections: a 4-byte little-endian
// length, then a JSON array [type, payload]. Every handle and all state of a
// reverse server live on the "default" loop and are touched only there;
// Listen is the one call made from another thread.

#include "KyExport.h"
#include "PeerAddress.h"
#include "TcpServer.h"
#include "fwEvent.h"
#include "uvw/Handles.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace net
{
class ReverseTcpServerStream;

// Frames of one connection.
class KY_EXPORT MessageHandler
{
public:
	// A relay that announces more than this is not buffered: the connection
	// is closed instead.
	static constexpr uint32_t kMaxFrameLength = 4 * 1024 * 1024;

	enum class Result
	{
		Continue,      // every complete frame was handled
		Stopped,       // a handler returned false; the rest stays buffered
		FrameTooLarge, // the next frame exceeds kMaxFrameLength
	};

	fwEvent<const nlohmann::json&> OnMessage;

	Result HandleData(const uint8_t* data, size_t length);

	// Parses and dispatches one frame's text; a malformed frame is traced and
	// dropped (true).
	bool ReceivedMessage(const std::vector<uint8_t>& message);

	// Takes what is buffered beyond the last handled frame.
	std::vector<uint8_t> TakeRemaining();

private:
	// Loop thread only.
	std::deque<uint8_t> m_buffer;
};

// One frame: the length prefix, then the compact UTF-8 JSON text.
KY_EXPORT std::vector<uint8_t> EncodeMessage(const nlohmann::json& message);
KY_EXPORT void WriteMessage(const std::shared_ptr<uvw::TcpHandle>& handle, const nlohmann::json& message);

class KY_EXPORT ReverseTcpServer : public TcpServer
{
public:
	ReverseTcpServer();
	~ReverseTcpServer() override;

	// `endpoint` is "host:port"; `loginToken` is a secret: it is sent to the
	// relay and never printed or traced. Called once, after the connection
	// callback is set.
	void Listen(const std::string& endpoint, const std::string& loginToken);

private:
	void Start();
	void Reconnect();
	void ReconnectWithPeer(const PeerAddress& address);
	bool HandleControlMessage(const nlohmann::json& message);
	void CreateWorkerConnection();
	void RouteWorkerData(const std::shared_ptr<uvw::TcpHandle>& worker, const uint8_t* data, size_t length);
	bool HandleWorkerMessage(const std::weak_ptr<uvw::TcpHandle>& worker, const nlohmann::json& message);
	void RemoveWorker(const std::shared_ptr<uvw::TcpHandle>& worker);
	void ScheduleReconnect();

	std::shared_ptr<uvw::TimerHandle> m_reconnectTimer;
	std::shared_ptr<uvw::TcpHandle> m_control;
	std::shared_ptr<uvw::Loop> m_loop;
	std::set<std::shared_ptr<uvw::TcpHandle>> m_workers;
	std::map<std::shared_ptr<uvw::TcpHandle>, fwRefContainer<ReverseTcpServerStream>> m_startedWorkers;
	// One frame reader per connection, keyed by its handle.
	std::map<uvw::TcpHandle*, std::shared_ptr<MessageHandler>> m_messageHandlers;
	std::string m_endpoint;
	PeerAddress m_relayAddress;
	std::string m_workerToken;
	std::string m_loginToken;
};
}
