#include "ReverseTcpServer.h"

#include "ReverseTcpServerStream.h"
#include "UvLoopManager.h"

#include "Utils.h"
#include "console/Console.h"

namespace net
{
namespace
{
constexpr uint64_t kReconnectDelayMs = 2500;
constexpr unsigned int kKeepAliveDelaySeconds = 5;
constexpr size_t kMaxWaitingWorkers = 10;

// Resolves host and service on the loop; the callback gets the first
// address, or nothing when resolution failed or found none.
void Resolve(const std::shared_ptr<uvw::Loop>& loop, const std::string& host, const std::string& service,
             std::move_only_function<void(std::optional<PeerAddress>)> callback)
{
	struct Request
	{
		uv_getaddrinfo_t request;
		std::move_only_function<void(std::optional<PeerAddress>)> callback;
	};
	auto* request = new Request{{}, std::move(callback)};
	request->request.data = request;
	int status = uv_getaddrinfo(
	    loop->Raw(), &request->request,
	    [](uv_getaddrinfo_t* raw, int result, addrinfo* list) {
		    std::unique_ptr<Request> owned(static_cast<Request*>(raw->data));
		    std::optional<PeerAddress> address;
		    if (result == 0 && list)
		    {
			    address = PeerAddress(list->ai_addr, static_cast<socklen_t>(list->ai_addrlen));
		    }
		    uv_freeaddrinfo(list);
		    owned->callback(address);
	    },
	    host.c_str(), service.empty() ? nullptr : service.c_str(), nullptr);
	if (status != 0)
	{
		std::unique_ptr<Request> owned(request);
		owned->callback(std::nullopt);
	}
}

// Element 1 of a message, which the relay always sends as an object; a
// missing element reads as an empty object.
const nlohmann::json& Payload(const nlohmann::json& message)
{
	static const nlohmann::json empty = nlohmann::json::object();
	return message.size() > 1 ? message.at(1) : empty;
}

// The payload must be an object and the member, when present, a string;
// anything else is a type error that drops the frame.
std::string StringMember(const nlohmann::json& payload, const char* key, const char* fallback)
{
	if (!payload.is_object())
	{
		throw nlohmann::json::type_error::create(302, "payload is not an object", &payload);
	}
	auto it = payload.find(key);
	return it == payload.end() ? std::string(fallback) : it->get<std::string>();
}
}

ReverseTcpServer::ReverseTcpServer() = default;
ReverseTcpServer::~ReverseTcpServer() = default;

void ReverseTcpServer::Listen(const std::string& endpoint, const std::string& loginToken)
{
	m_endpoint = endpoint;
	m_loginToken = loginToken;

	auto holder = Instance<UvLoopManager>::Get()->GetOrCreate("default");
	m_loop = holder->Get();
	fwRefContainer<ReverseTcpServer> self(this);
	holder->EnqueueCallback([self]() { self->Start(); });
}

void ReverseTcpServer::Start()
{
	m_reconnectTimer = m_loop->Resource<uvw::TimerHandle>();
	fwRefContainer<ReverseTcpServer> self(this);
	m_reconnectTimer->On<uvw::TimerEvent>([self](uvw::TimerEvent&, uvw::TimerHandle&) { self->Reconnect(); });
	Reconnect();
}

void ReverseTcpServer::ScheduleReconnect()
{
	m_reconnectTimer->Start(kReconnectDelayMs, 0);
}

void ReverseTcpServer::Reconnect()
{
	m_control.reset();

	std::string host = m_endpoint;
	std::string service;
	if (auto colon = m_endpoint.rfind(':'); colon != std::string::npos)
	{
		host = m_endpoint.substr(0, colon);
		service = m_endpoint.substr(colon + 1);
	}

	fwRefContainer<ReverseTcpServer> self(this);
	Resolve(m_loop, host, service, [self](std::optional<PeerAddress> address) {
		if (address)
		{
			self->ReconnectWithPeer(*address);
		}
		else
		{
			self->ScheduleReconnect();
		}
	});
}

void ReverseTcpServer::ReconnectWithPeer(const PeerAddress& address)
{
	auto control = m_loop->Resource<uvw::TcpHandle>();
	if (!control)
	{
		ScheduleReconnect();
		return;
	}
	m_control = control;
	m_relayAddress = address;

	auto handler = std::make_shared<MessageHandler>();
	m_messageHandlers[control.get()] = handler;
	fwRefContainer<ReverseTcpServer> self(this);
	handler->OnMessage.Connect([self](const nlohmann::json& message) { return self->HandleControlMessage(message); });

	control->On<uvw::DataEvent>([handler](uvw::DataEvent& event, uvw::TcpHandle& handle) {
		auto result = handler->HandleData(reinterpret_cast<const uint8_t*>(event.data), event.length);
		if (result == MessageHandler::Result::FrameTooLarge && !handle.Closing())
		{
			handle.Close();
		}
	});
	auto closeUnlessClosing = [](auto&, uvw::TcpHandle& handle) {
		if (!handle.Closing())
		{
			handle.Close();
		}
	};
	control->On<uvw::EndEvent>(closeUnlessClosing);
	control->On<uvw::ErrorEvent>(closeUnlessClosing);
	control->On<uvw::CloseEvent>([self](uvw::CloseEvent&, uvw::TcpHandle& handle) {
		self->m_messageHandlers.erase(&handle);
		self->ScheduleReconnect();
	});

	control->KeepAlive(true, kKeepAliveDelaySeconds);
	std::weak_ptr<uvw::TcpHandle> weak = control;
	control->Connect(address.GetSocketAddress(), [self, weak](int status) {
		auto handle = weak.lock();
		if (!handle || handle->Closing())
		{
			return;
		}
		if (status != 0)
		{
			handle->Close();
			return;
		}
		WriteMessage(handle, nlohmann::json::array({"login", {{"token", self->m_loginToken}}}));
		handle->ReadStart();
	});
}

bool ReverseTcpServer::HandleControlMessage(const nlohmann::json& message)
{
	if (!message.is_array())
	{
		throw nlohmann::json::type_error::create(302, "message is not an array", &message);
	}
	const auto& type = message.at(0).get_ref<const std::string&>();
	if (type == "loginSuccess")
	{
		m_workerToken = StringMember(Payload(message), "token", "");
	}
	else if (type == "newWorkerReq")
	{
		CreateWorkerConnection();
	}
	else if (type == "error")
	{
		console::DPrintf("net", "Proxy error: %s\n", Payload(message).get<std::string>());
	}
	return true;
}

void ReverseTcpServer::CreateWorkerConnection()
{
	if (m_workers.size() - m_startedWorkers.size() > kMaxWaitingWorkers)
	{
		return;
	}

	auto loop = Instance<UvLoopManager>::Get()->GetOrCreate("default")->Get();
	auto worker = loop->Resource<uvw::TcpHandle>();
	if (!worker)
	{
		return;
	}
	auto handler = std::make_shared<MessageHandler>();
	m_messageHandlers[worker.get()] = handler;

	fwRefContainer<ReverseTcpServer> self(this);
	std::weak_ptr<uvw::TcpHandle> weak = worker;
	handler->OnMessage.Connect(
	    [self, weak](const nlohmann::json& message) { return self->HandleWorkerMessage(weak, message); });

	worker->On<uvw::DataEvent>([self, weak](uvw::DataEvent& event, uvw::TcpHandle&) {
		if (auto handle = weak.lock())
		{
			self->RouteWorkerData(handle, reinterpret_cast<const uint8_t*>(event.data), event.length);
		}
	});
	auto closeUnlessClosing = [](auto&, uvw::TcpHandle& handle) {
		if (!handle.Closing())
		{
			handle.Close();
		}
	};
	worker->On<uvw::EndEvent>(closeUnlessClosing);
	worker->On<uvw::ErrorEvent>(closeUnlessClosing);
	worker->On<uvw::CloseEvent>([self, weak](uvw::CloseEvent&, uvw::TcpHandle& handle) {
		self->m_messageHandlers.erase(&handle);
		if (auto shared = weak.lock())
		{
			self->RemoveWorker(shared);
		}
	});

	worker->KeepAlive(true, kKeepAliveDelaySeconds);
	worker->Connect(m_relayAddress.GetSocketAddress(), [self, weak](int status) {
		auto handle = weak.lock();
		if (!handle || handle->Closing())
		{
			return;
		}
		if (status != 0)
		{
			handle->Close();
			return;
		}
		WriteMessage(handle, nlohmann::json::array({"newWorker", {{"token", self->m_workerToken}}}));
		handle->ReadStart();
	});
	m_workers.insert(worker);
}

void ReverseTcpServer::RouteWorkerData(const std::shared_ptr<uvw::TcpHandle>& worker, const uint8_t* data,
                                       size_t length)
{
	if (auto started = m_startedWorkers.find(worker); started != m_startedWorkers.end())
	{
		started->second->DeliverData(data, length);
		return;
	}

	auto handler = m_messageHandlers.find(worker.get());
	if (handler == m_messageHandlers.end())
	{
		return;
	}
	auto keep = handler->second;
	auto result = keep->HandleData(data, length);
	if (result == MessageHandler::Result::FrameTooLarge)
	{
		if (!worker->Closing())
		{
			worker->Close();
		}
	}
	else if (result == MessageHandler::Result::Stopped)
	{
		// "startWorker" was handled: what followed it is the client's.
		auto rest = keep->TakeRemaining();
		if (auto started = m_startedWorkers.find(worker); started != m_startedWorkers.end())
		{
			started->second->DeliverData(rest.data(), rest.size());
		}
	}
}

bool ReverseTcpServer::HandleWorkerMessage(const std::weak_ptr<uvw::TcpHandle>& weak, const nlohmann::json& message)
{
	if (!message.is_array())
	{
		throw nlohmann::json::type_error::create(302, "message is not an array", &message);
	}
	if (message.at(0).get_ref<const std::string&>() != "startWorker")
	{
		return true;
	}
	auto worker = weak.lock();
	if (!worker)
	{
		return true;
	}

	std::string address = StringMember(Payload(message), "address", "127.0.0.1:65535");

	fwRefContainer<ReverseTcpServerStream> stream(new ReverseTcpServerStream(worker));
	if (auto peer = PeerAddress::FromString(address, 30120, PeerAddress::LookupType::NumericOnly))
	{
		stream->SetPeerAddress(*peer);
	}
	m_startedWorkers[worker] = stream;

	auto callback = GetConnectionCallback();
	if (callback)
	{
		callback(fwRefContainer<TcpServerStream>(stream.GetRef()));
	}
	return false;
}

void ReverseTcpServer::RemoveWorker(const std::shared_ptr<uvw::TcpHandle>& worker)
{
	if (auto started = m_startedWorkers.find(worker); started != m_startedWorkers.end())
	{
		auto stream = started->second;
		m_startedWorkers.erase(started);
		stream->OnWorkerClosed();
	}
	m_workers.erase(worker);
}
}
