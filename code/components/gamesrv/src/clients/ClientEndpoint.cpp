// /client: POST a form whose `method` field names a ky::ClientMethodRegistry
// method; the method answers with JSON documents, one per line.

#include "clients/ClientMethodPool.h"
#include "clients/ClientMethodRegistry.h"
#include "HttpServerManager.h"
#include "ServerInstanceBase.h"

#include "InitFunction.h"
#include "console/ConVar.h"
#include "console/Console.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <stdexcept>

namespace ky
{
std::optional<ClientMethodRegistry::Method> ClientMethodRegistry::GetCallback(const std::string& name)
{
	auto it = m_methods.find(name);
	if (it == m_methods.end())
	{
		return std::nullopt;
	}
	return it->second;
}

namespace
{
constexpr size_t kDocumentPiece = 16384;

std::string CompactJson(const nlohmann::json& value)
{
	return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}

ClientMethodRegistry::JsonReply MakeJsonReply(const fwRefContainer<net::HttpResponse>& response)
{
	return [response](const nlohmann::json& value) {
		if (value.is_null())
		{
			response->End();
			return;
		}
		response->Write(CompactJson(value) + "\r\n");
	};
}

ClientMethodRegistry::DocumentReply MakeDocumentReply(const fwRefContainer<net::HttpResponse>& response)
{
	return [response](const rapidjson::Document& document) {
		if (document.IsNull())
		{
			response->End();
			return;
		}
		rapidjson::StringBuffer buffer;
		rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
		if (!document.Accept(writer))
		{
			response->End();
			return;
		}
		std::string text(buffer.GetString(), buffer.GetSize());
		text += "\r\n";
		for (size_t offset = 0; offset < text.size(); offset += kDocumentPiece)
		{
			response->Write(text.substr(offset, kDocumentPiece));
		}
	};
}

void SendClientError(const fwRefContainer<net::HttpResponse>& response, const std::string& message)
{
	response->End(CompactJson({{"error", message}}));
}

namespace
{
// The most recently created instance's pair; read without a lock, like
// any setting.
std::shared_ptr<ConVar<bool>> g_threadedClientHttp;
std::shared_ptr<ConVar<int>> g_maxRequestSize;

struct ClientMethodTask
{
	ClientMethodRegistry::Method method;
	PostMap fields;
	fwRefContainer<net::HttpRequest> request;
	fwRefContainer<net::HttpResponse> response;
};

void RunClientMethod(const ClientMethodTask& task)
{
	if (const auto* json = std::get_if<ClientMethodRegistry::JsonMethod>(&task.method))
	{
		(*json)(task.fields, task.request, MakeJsonReply(task.response));
	}
	else
	{
		std::get<ClientMethodRegistry::DocumentMethod>(task.method)(task.fields, task.request,
		                                                            MakeDocumentReply(task.response));
	}
}

// A failed method would leave its request unanswered: 503 with the reason,
// unless the method had ended the answer itself.
void AnswerFailure(const fwRefContainer<net::HttpResponse>& response, const std::exception& error)
{
	if (!response->HasEnded())
	{
		response->SetStatusCode(503);
		SendClientError(response, error.what());
	}
}

// On a worker: answered as an inline method is, and still thrown for the
// worker to report.
void RunPooledClientMethod(const ClientMethodTask& task)
{
	try
	{
		RunClientMethod(task);
	}
	catch (const std::exception& error)
	{
		AnswerFailure(task.response, error);
		throw;
	}
}

// Throws when the pool refuses the task or an inline method throws.
void HandleClientBody(ServerInstanceBase* instance, const fwRefContainer<net::HttpRequest>& request,
                      const fwRefContainer<net::HttpResponse>& response, const std::vector<uint8_t>& body)
{
	int limit = g_maxRequestSize->GetValue();
	if (limit >= 0 && body.size() > static_cast<size_t>(limit))
	{
		SendClientError(response, "POST data too big");
		return;
	}
	PostMap fields = ParsePostString(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
	auto method = fields.find("method");
	if (method == fields.end())
	{
		SendClientError(response, "missing method");
		return;
	}
	auto callback = instance->GetComponent<ClientMethodRegistry>()->GetCallback(method->second);
	if (!callback)
	{
		SendClientError(response, "invalid method");
		return;
	}
	auto task = std::make_shared<ClientMethodTask>(
	    ClientMethodTask{std::move(*callback), std::move(fields), request, response});
	if (g_threadedClientHttp->GetValue())
	{
		if (!ClientMethodPool::Get().TryPost([task] { RunPooledClientMethod(*task); }))
		{
			throw std::runtime_error("thread pool queue is full");
		}
		return;
	}
	RunClientMethod(*task);
}

// A refused task or a failing inline method would leave the request
// unanswered: answer 503 and keep serving.
void AnswerClientBody(ServerInstanceBase* instance, const fwRefContainer<net::HttpRequest>& request,
                      const fwRefContainer<net::HttpResponse>& response, const std::vector<uint8_t>& body)
{
	try
	{
		HandleClientBody(instance, request, response, body);
	}
	catch (const std::exception& error)
	{
		AnswerFailure(response, error);
	}
}

// An HTTP/1.x request with neither Content-Length nor Transfer-Encoding has
// an empty body, and no body is ever delivered for it (curl -X POST sends
// such a request).
bool DeclaresNoBody(const net::HttpRequest& request)
{
	const net::HeaderMap& headers = request.GetHeaders();
	return request.GetVersion().first == 1 && headers.find(std::string_view("content-length")) == headers.end() &&
	       headers.find(std::string_view("transfer-encoding")) == headers.end();
}

void HandleClientRequest(ServerInstanceBase* instance, const fwRefContainer<net::HttpRequest>& request,
                         fwRefContainer<net::HttpResponse> response)
{
	if (request->GetMethod() != "POST")
	{
		response->SetStatusCode(405);
		response->End(std::string("/client is POST only"));
		return;
	}
	if (DeclaresNoBody(*request))
	{
		AnswerClientBody(instance, request, response, {});
		return;
	}
	request->SetDataHandler([instance, request, response](const std::vector<uint8_t>& body) {
		AnswerClientBody(instance, request, response, body);
	});
}

bool AttachClientEndpoint(ServerInstanceBase* instance)
{
	auto context = instance->GetComponent<console::Context>();
	g_threadedClientHttp = std::make_shared<ConVar<bool>>(context.GetRef(), "sv_threadedClientHttp", ConVar_None, true);
	g_maxRequestSize =
	    std::make_shared<ConVar<int>>(context.GetRef(), "sv_maxClientEndpointRequestSize", ConVar_None, 102400);

	instance->SetComponent(MakeRef<ClientMethodRegistry>());
	instance->GetComponent<HttpServerManager>()->AddEndpoint(
	    "/client", [instance](const fwRefContainer<net::HttpRequest>& request,
	                          fwRefContainer<net::HttpResponse> response) {
		    HandleClientRequest(instance, request, std::move(response));
	    });
	return true;
}

InitFunction g_clientEndpoint([] { ServerInstanceBase::OnServerCreate.Connect(&AttachClientEndpoint, 0); });
}
}
