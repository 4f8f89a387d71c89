#include "http/ResourceHttpHandlers.h"

#include "scripting/CallingResource.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "files/PlainTextAnswer.h"
#include "queries/HttpRateLimit.h"
#include "core/ScriptFunctionRef.h"

#include "HttpServerManager.h"
#include "Resource.h"
#include "ResourceCallbackComponent.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"

#include "InitFunction.h"
#include "console/ConsoleContext.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace ky
{
// One request between its arrival and its answer (or its end by time-out,
// stop or a closed connection). svMain only.
struct ResourceHttpHandlers::OpenRequest
{
	uint64_t id = 0;
	std::string resource;
	fwRefContainer<net::HttpRequest> request;
	fwRefContainer<net::HttpResponse> response;
	// The native callbacks handed to the script, released when it ends.
	std::vector<std::string> callbacks;
	std::shared_ptr<ScriptFunctionRef> dataHandler;
	std::optional<std::vector<uint8_t>> body;
	bool finished = false;
};

namespace
{
constexpr int kDefaultTimeoutSeconds = 60;
constexpr int kDefaultMaxWaiting = 1000;
constexpr const char* kStoppedText = "The resource stopped.";

// The call's arguments; a leading object is the response or request
// itself, passed by a method call (res:send(...)), and is skipped.
std::vector<msgpack::object> Arguments(const msgpack::object& arguments)
{
	if (arguments.type != msgpack::type::ARRAY)
	{
		return {};
	}
	std::vector<msgpack::object> list(arguments.via.array.ptr, arguments.via.array.ptr + arguments.via.array.size);
	if (!list.empty() && list.front().type == msgpack::type::MAP)
	{
		list.erase(list.begin());
	}
	return list;
}

std::optional<std::string> Text(const msgpack::object& value)
{
	switch (value.type)
	{
		case msgpack::type::STR:
			return std::string(value.via.str.ptr, value.via.str.size);
		case msgpack::type::BIN:
			return std::string(value.via.bin.ptr, value.via.bin.size);
		case msgpack::type::POSITIVE_INTEGER:
			return std::to_string(value.via.u64);
		case msgpack::type::NEGATIVE_INTEGER:
			return std::to_string(value.via.i64);
		case msgpack::type::FLOAT32:
		case msgpack::type::FLOAT64:
		{
			std::string text = std::to_string(value.via.f64);
			return text;
		}
		default:
			return std::nullopt;
	}
}

void PackReference(msgpack::packer<msgpack::sbuffer>& packer, const std::string& reference)
{
	packer.pack_ext(reference.size(), 11);
	packer.pack_ext_body(reference.data(), reference.size());
}

void PackText(msgpack::packer<msgpack::sbuffer>& packer, std::string_view text)
{
	packer.pack_str(static_cast<uint32_t>(text.size()));
	packer.pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
}

// A name as the script's error shows it: line breaks and other control
// bytes as escapes, so the message stays one line.
std::string Escaped(std::string_view text)
{
	std::string out;
	for (unsigned char c : text)
	{
		if (c == '\r')
		{
			out += "\\r";
		}
		else if (c == '\n')
		{
			out += "\\n";
		}
		else if (c < 0x20 || c == 0x7F)
		{
			out += fmt::format("\\x{:02x}", c);
		}
		else
		{
			out += static_cast<char>(c);
		}
	}
	return out;
}

// A whole number from 200 to 599, given as an integer or a float.
std::optional<int> FinalStatus(const msgpack::object& value)
{
	double number = 0;
	switch (value.type)
	{
		case msgpack::type::POSITIVE_INTEGER:
			return value.via.u64 >= 200 && value.via.u64 <= 599 ? std::optional(static_cast<int>(value.via.u64))
			                                                    : std::nullopt;
		case msgpack::type::FLOAT32:
		case msgpack::type::FLOAT64:
			number = value.via.f64;
			break;
		default:
			return std::nullopt;
	}
	if (!(number >= 200 && number <= 599) || number != std::floor(number))
	{
		return std::nullopt;
	}
	return static_cast<int>(number);
}

// A refused status as the script's error shows it.
std::string Shown(const msgpack::object& value)
{
	switch (value.type)
	{
		case msgpack::type::STR:
			return "\"" + Escaped(std::string_view(value.via.str.ptr, value.via.str.size)) + "\"";
		case msgpack::type::FLOAT32:
		case msgpack::type::FLOAT64:
			return fmt::format("{}", value.via.f64);
		case msgpack::type::NIL:
			return "nil";
		default:
			return Text(value).value_or("of another kind");
	}
}

// The declared length of the body, when there is one.
std::optional<uint64_t> DeclaredLength(const net::HttpRequest& request)
{
	std::string_view text = request.GetHeader("content-length").view();
	uint64_t length = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
	if (text.empty() || error != std::errc() || end != text.data() + text.size())
	{
		return std::nullopt;
	}
	return length;
}
}

ResourceHttpHandlers::ResourceHttpHandlers(ServerInstanceBase* instance, std::unique_ptr<ResourceHttpLoop> loop)
    : m_instance(instance),
      m_loop(std::move(loop)),
      m_timeoutSeconds(std::make_unique<ConVar<int>>(instance->GetComponent<console::Context>().GetRef(),
                                                      "sv_resourceHttpTimeoutSeconds", ConVar_None,
                                                      kDefaultTimeoutSeconds)),
      m_maxWaiting(std::make_unique<ConVar<int>>(instance->GetComponent<console::Context>().GetRef(),
                                                  "sv_resourceHttpMaxWaiting", ConVar_None, kDefaultMaxWaiting))
{
	m_waitingLimit = static_cast<size_t>(kDefaultMaxWaiting);
	// A turn is queued, never run inside its poster: a post from svMain may
	// come from a handler's own call.
	m_turns = std::make_unique<HandlerTurns>(kSharePerFrame, [this] {
		fwRefContainer<ResourceHttpHandlers> self(this);
		m_loop->Post([self] { self->m_turns->RunTurn(); });
	});
	fwRefContainer<ResourceHttpHandlers> self(this);
	m_loop->EachFrame([self] { self->OnFrame(); });
}

void ResourceHttpHandlers::OnFrame()
{
	m_waitingLimit = static_cast<size_t>(std::max(1, m_maxWaiting->GetValue()));
	m_turns->StartFrame();
}

ResourceHttpHandlers::~ResourceHttpHandlers() = default;

void ResourceHttpHandlers::SetHandler(Resource* resource, const std::string& reference)
{
	const std::string name = resource->GetName();
	auto held = std::make_shared<ScriptFunctionRef>(reference);
	auto existing = m_handlers.find(name);
	if (existing != m_handlers.end())
	{
		existing->second.reference = std::move(held);
		return;
	}
	Handler& handler = m_handlers[name];
	handler.reference = std::move(held);
	handler.prefix = "/" + name;

	fwRefContainer<ResourceHttpHandlers> self(this);
	m_instance->GetComponent<HttpServerManager>()->AddEndpoint(
	    handler.prefix, [self, name](const fwRefContainer<net::HttpRequest>& request,
	                                 fwRefContainer<net::HttpResponse> response) { self->Receive(name, request, response); });

	// Once per registration: a restarted resource sets its handler again.
	auto armed = std::make_shared<bool>(true);
	resource->OnStop.Connect(
	    [self, name, armed] {
		    if (std::exchange(*armed, false))
		    {
			    self->OnResourceStop(name);
		    }
		    return true;
	    },
	    INT_MIN);
}

void ResourceHttpHandlers::Receive(const std::string& resourceName, const fwRefContainer<net::HttpRequest>& request,
                                   const fwRefContainer<net::HttpResponse>& response)
{
	// The prefix "/name" also covers "/names/...": those are another
	// resource's, or nobody's.
	std::string_view path = request->GetPath().view();
	std::string_view rest = path.substr(resourceName.size() + 1);
	if (!rest.empty() && rest.front() != '/' && rest.front() != '?')
	{
		AnswerPlainText(response, 404, "Not found.");
		return;
	}
	// Each resource's path has its own per-address limit, http_<resource>.
	std::string limitName = "http_" + resourceName;
	if (!AdmitHttpRequest(m_instance, RateLimit{limitName.c_str(), RateLimitKey::PeerAddress, {10.0, 25.0}}, request,
	                      response))
	{
		return;
	}
	if (auto length = DeclaredLength(*request); length && *length > kMaxBodyBytes)
	{
		response->SetHeader("Connection", "close");
		AnswerPlainText(response, 413, "The request body is too large.");
		return;
	}

	// Refused at once rather than left to wait for svMain without end.
	if (m_waiting.fetch_add(1) >= m_waitingLimit.load())
	{
		m_waiting.fetch_sub(1);
		response->SetHeader("Retry-After", "1");
		AnswerPlainText(response, 503, "The server is busy; try again shortly.");
		return;
	}

	auto open = std::make_shared<OpenRequest>();
	open->resource = resourceName;
	open->request = request;
	open->response = response;
	fwRefContainer<ResourceHttpHandlers> self(this);
	std::weak_ptr<OpenRequest> weak = open;
	request->SetDataHandler([self, weak](const std::vector<uint8_t>& body) {
		self->m_turns->Post([self, weak, body] {
			if (auto open = weak.lock())
			{
				self->OnBody(open, body);
			}
		});
	});
	request->SetCancelHandler([self, weak] {
		self->m_loop->Post([self, weak] {
			if (auto open = weak.lock())
			{
				self->Finish(open);
			}
		});
	});
	m_turns->Post([self, open] {
		self->m_waiting.fetch_sub(1);
		self->Dispatch(open);
	});
}

void ResourceHttpHandlers::Dispatch(const std::shared_ptr<OpenRequest>& open)
{
	if (open->finished)
	{
		// Its connection closed while it waited.
		return;
	}
	auto handler = m_handlers.find(open->resource);
	if (handler == m_handlers.end())
	{
		AnswerPlainText(open->response, 404, "Not found.");
		return;
	}
	open->id = ++m_nextId;
	m_open.emplace(open->id, open);

	std::string reference = handler->second.reference->Get();
	const net::HttpRequest& request = *open->request;
	std::string path(request.GetPath().view().substr(open->resource.size() + 1));
	if (path.empty() || path.front() != '/')
	{
		path.insert(0, "/");
	}

	msgpack::sbuffer payload;
	msgpack::packer<msgpack::sbuffer> packer(payload);
	packer.pack_array(2);
	packer.pack_map(6);
	PackText(packer, "method");
	PackText(packer, request.GetMethod().view());
	PackText(packer, "path");
	PackText(packer, path);
	PackText(packer, "address");
	PackText(packer, request.GetRemoteAddress().ToString());
	PackText(packer, "secure");
	packer.pack(request.IsEncrypted());
	PackText(packer, "headers");
	// Names in lower case, as HTTP/2 sends them, so a handler reads one
	// spelling; repeated names are joined as HTTP allows.
	std::map<std::string, std::string> headers;
	for (const auto& [name, value] : request.GetHeaders())
	{
		std::string lower(name.view());
		std::transform(lower.begin(), lower.end(), lower.begin(),
		               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
		std::string& joined = headers[lower];
		joined += joined.empty() ? std::string(value.view()) : ", " + std::string(value.view());
	}
	packer.pack_map(static_cast<uint32_t>(headers.size()));
	for (const auto& [name, value] : headers)
	{
		PackText(packer, name);
		PackText(packer, value);
	}
	PackText(packer, "setDataHandler");
	PackReference(packer, MakeCallback(open, &SetDataHandler));

	packer.pack_map(3);
	PackText(packer, "writeHead");
	PackReference(packer, MakeCallback(open, &WriteHead));
	PackText(packer, "write");
	PackReference(packer, MakeCallback(open, &Write));
	PackText(packer, "send");
	PackReference(packer, MakeCallback(open, &Send));

	fwRefContainer<ResourceHttpHandlers> self(this);
	std::weak_ptr<OpenRequest> weak = open;
	int64_t timeoutMs = static_cast<int64_t>(std::max(1, m_timeoutSeconds->GetValue())) * 1000;
	m_loop->After(timeoutMs, [self, weak] {
		if (auto open = weak.lock())
		{
			self->FinishWithStatus(open, 504, "The resource did not answer in time.");
		}
	});

	CallHandler(open, reference, payload);
}

void ResourceHttpHandlers::CallHandler(const std::shared_ptr<OpenRequest>& open, const std::string& reference,
                                       const msgpack::sbuffer& payload)
{
	// Every runtime answers a call that returned with its packed results; a
	// call that failed (the handler threw, and its runtime printed why)
	// answers nothing, and the request is not left to wait for its time-out.
	std::string results = m_instance->GetComponent<ResourceManager>()->CallReference(
	    reference, std::string(payload.data(), payload.size()));
	if (results.empty())
	{
		FinishWithStatus(open, 500, "The resource's handler failed.");
	}
}

std::string ResourceHttpHandlers::MakeCallback(const std::shared_ptr<OpenRequest>& open,
                                               void (*method)(ResourceHttpHandlers&, OpenRequest&,
                                                              const msgpack::object&))
{
	auto callbacks = m_instance->GetComponent<ResourceManager>()->GetComponent<ResourceCallbackComponent>();
	fwRefContainer<ResourceHttpHandlers> self(this);
	std::weak_ptr<OpenRequest> weak = open;
	std::string reference = callbacks->CreateCallback([self, weak, method](const msgpack::object_handle& arguments) {
		auto open = weak.lock();
		if (open && !open->finished)
		{
			method(*self, *open, arguments.get());
		}
	});
	open->callbacks.push_back(reference);
	return reference;
}

void ResourceHttpHandlers::SetDataHandler(ResourceHttpHandlers& self, OpenRequest& open,
                                          const msgpack::object& arguments)
{
	auto list = Arguments(arguments);
	if (list.empty() || !IsFunctionReference(list[0]))
	{
		return;
	}
	open.dataHandler = std::make_shared<ScriptFunctionRef>(std::string(list[0].via.ext.data(), list[0].via.ext.size));
	if (open.body)
	{
		std::vector<uint8_t> body = std::move(*open.body);
		open.body.reset();
		self.OnBody(self.m_open.at(open.id), std::move(body));
	}
}

void ResourceHttpHandlers::OnBody(const std::shared_ptr<OpenRequest>& open, std::vector<uint8_t> body)
{
	if (open->finished)
	{
		return;
	}
	if (body.size() > kMaxBodyBytes)
	{
		FinishWithStatus(open, 413, "The request body is too large.");
		return;
	}
	if (!open->dataHandler)
	{
		open->body = std::move(body);
		return;
	}
	msgpack::sbuffer payload;
	msgpack::packer<msgpack::sbuffer> packer(payload);
	packer.pack_array(1);
	packer.pack_str(static_cast<uint32_t>(body.size()));
	packer.pack_str_body(reinterpret_cast<const char*>(body.data()), static_cast<uint32_t>(body.size()));
	CallHandler(open, open->dataHandler->Get(), payload);
}

void ResourceHttpHandlers::WriteHead(ResourceHttpHandlers&, OpenRequest& open, const msgpack::object& arguments)
{
	auto list = Arguments(arguments);
	if (open.response->HasSentHeaders())
	{
		return;
	}
	// An interim answer (1xx) would be taken for the final one, and a code
	// outside the classes means nothing to a client.
	std::optional<int> status = list.empty() ? std::nullopt : FinalStatus(list[0]);
	if (!status)
	{
		throw std::runtime_error("writeHead: the status " + (list.empty() ? std::string("(none)") : Shown(list[0])) +
		                         " is not a final status, a whole number from 200 to 599");
	}
	// Every header is checked before any is set: a refused call sends nothing.
	std::vector<std::pair<std::string, std::vector<std::string>>> headers;
	if (list.size() > 1 && list[1].type == msgpack::type::MAP)
	{
		const auto& map = list[1].via.map;
		for (uint32_t i = 0; i < map.size; ++i)
		{
			auto name = Text(map.ptr[i].key);
			if (!name)
			{
				continue;
			}
			const msgpack::object& value = map.ptr[i].val;
			std::vector<std::string> values;
			if (value.type == msgpack::type::ARRAY)
			{
				for (uint32_t j = 0; j < value.via.array.size; ++j)
				{
					if (auto text = Text(value.via.array.ptr[j]))
					{
						values.push_back(std::move(*text));
					}
				}
			}
			else if (auto text = Text(value))
			{
				values.push_back(std::move(*text));
			}
			else
			{
				continue;
			}
			bool sendable = net::IsToken(*name) &&
			                std::ranges::all_of(values, [](const std::string& text) { return net::IsHeaderValue(text); });
			if (!sendable)
			{
				throw std::runtime_error("writeHead: the header \"" + Escaped(*name) +
				                         "\" has a name or value that cannot be sent");
			}
			headers.emplace_back(std::move(*name), std::move(values));
		}
	}
	for (const auto& [name, values] : headers)
	{
		open.response->SetHeader(HeaderString(name), values);
	}
	open.response->SetStatusCode(*status);
	open.response->WriteHead(*status);
}

void ResourceHttpHandlers::Write(ResourceHttpHandlers&, OpenRequest& open, const msgpack::object& arguments)
{
	auto list = Arguments(arguments);
	if (list.empty())
	{
		return;
	}
	if (auto data = Text(list[0]))
	{
		open.response->Write(std::move(*data));
	}
}

void ResourceHttpHandlers::Send(ResourceHttpHandlers& self, OpenRequest& open, const msgpack::object& arguments)
{
	auto list = Arguments(arguments);
	std::optional<std::string> data = list.empty() ? std::nullopt : Text(list[0]);
	std::shared_ptr<OpenRequest> held = self.m_open.at(open.id);
	if (data)
	{
		open.response->End(std::move(*data));
	}
	else
	{
		open.response->End();
	}
	self.Finish(held);
}

void ResourceHttpHandlers::Finish(const std::shared_ptr<OpenRequest>& open)
{
	if (open->finished)
	{
		return;
	}
	open->finished = true;
	m_open.erase(open->id);
	open->request->SetDataHandler({});
	auto callbacks = m_instance->GetComponent<ResourceManager>()->GetComponent<ResourceCallbackComponent>();
	for (const std::string& reference : open->callbacks)
	{
		callbacks->ReleaseCallback(reference);
	}
	open->callbacks.clear();
	open->dataHandler.reset();
}

void ResourceHttpHandlers::FinishWithStatus(const std::shared_ptr<OpenRequest>& open, int status, const char* text)
{
	if (open->finished)
	{
		return;
	}
	if (open->response->HasSentHeaders())
	{
		// Part of an answer is out: the only honest end is to cut it.
		open->response->CloseConnection();
	}
	else
	{
		AnswerPlainText(open->response, status, text);
	}
	Finish(open);
}

void ResourceHttpHandlers::OnResourceStop(const std::string& resourceName)
{
	auto handler = m_handlers.find(resourceName);
	if (handler == m_handlers.end())
	{
		return;
	}
	m_instance->GetComponent<HttpServerManager>()->RemoveEndpoint(handler->second.prefix);
	m_handlers.erase(handler);
	std::vector<std::shared_ptr<OpenRequest>> stopping;
	for (const auto& [id, open] : m_open)
	{
		if (open->resource == resourceName)
		{
			stopping.push_back(open);
		}
	}
	for (const auto& open : stopping)
	{
		FinishWithStatus(open, 503, kStoppedText);
	}
}

void AttachResourceHttpHandlers(ServerInstanceBase* instance, std::unique_ptr<ResourceHttpLoop> loop)
{
	auto handlers = MakeRef<ResourceHttpHandlers>(instance, std::move(loop));
	instance->SetComponent(handlers);
	instance->GetComponent<ResourceManager>()->SetComponent(handlers);
}

namespace
{
void SetHttpHandlerNative(ScriptContext& context)
{
	const char* reference = context.CheckArgument<const char*>(0);
	Resource* resource = CallingResource();
	if (!resource)
	{
		return;
	}
	ResourceManager* manager = resource->GetManager();
	if (manager && manager->HasComponent<ResourceHttpHandlers>())
	{
		manager->GetComponent<ResourceHttpHandlers>()->SetHandler(resource, reference);
	}
}

// The main mode's loop: the game server's svMain, its frames and its timed
// callbacks.
class GameServerHttpLoop : public ResourceHttpLoop
{
public:
	explicit GameServerHttpLoop(ServerInstanceBase* instance) : m_instance(instance) {}

	void Post(std::function<void()> call) override { gscomms_execute_callback_on_main_thread(call, true); }

	void After(int64_t delayMs, std::function<void()> call) override
	{
		m_instance->GetComponent<GameServer>()->ArmTimedCallback(std::move(call), delayMs);
	}

	void EachFrame(std::function<void()> call) override
	{
		m_instance->GetComponent<GameServer>()->OnTick.Connect(std::move(call));
	}

private:
	ServerInstanceBase* m_instance;
};

InitFunction g_resourceHttpHandlers([] {
	ServerInstanceBase::OnServerCreate.Connect(
	    [](ServerInstanceBase* instance) {
		    AttachResourceHttpHandlers(instance, std::make_unique<GameServerHttpLoop>(instance));
	    },
	    10);
	ScriptEngine::RegisterNativeHandler("SET_HTTP_HANDLER", &SetHttpHandlerNative);
});
}
}
