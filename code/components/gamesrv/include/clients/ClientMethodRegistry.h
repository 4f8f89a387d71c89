#pragma once

// ky::ClientMethodRegistry: the named methods game clients call with a POST
// to /client. A method gets the decoded form fields, the request and a reply
// function; each reply is one JSON document followed by CR LF, and a null
// reply ends the answer. The reply function may be kept and called later,
// from any thread.
//
// Threads: methods are added while the instance is created, before any
// request is served, and only read afterwards; the map has no lock.

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "KyExport.h"
#include "clients/PostForm.h"
#include "Registry.h"
#include "fwRefCountable.h"

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace ky
{
class KY_EXPORT ClientMethodRegistry : public fwRefCountable
{
public:
	using JsonReply = std::function<void(const nlohmann::json&)>;
	using DocumentReply = std::function<void(const rapidjson::Document&)>;
	using JsonMethod =
	    std::function<void(const PostMap& fields, const fwRefContainer<net::HttpRequest>& request, const JsonReply& reply)>;
	using DocumentMethod = std::function<void(const PostMap& fields, const fwRefContainer<net::HttpRequest>& request,
	                                          const DocumentReply& reply)>;
	using Method = std::variant<JsonMethod, DocumentMethod>;

	// The first method added under a name stays.
	void AddHandler(const std::string& name, JsonMethod method) { m_methods.try_emplace(name, std::move(method)); }
	void AddHandler(const std::string& name, DocumentMethod method) { m_methods.try_emplace(name, std::move(method)); }

	virtual std::optional<Method> GetCallback(const std::string& name);

private:
	std::map<std::string, Method> m_methods;
};

// The reply writers, on their own so that tests can drive them.
KY_EXPORT ClientMethodRegistry::JsonReply MakeJsonReply(const fwRefContainer<net::HttpResponse>& response);
KY_EXPORT ClientMethodRegistry::DocumentReply MakeDocumentReply(const fwRefContainer<net::HttpResponse>& response);

// {"error": message} as the whole answer.
KY_EXPORT void SendClientError(const fwRefContainer<net::HttpResponse>& response, const std::string& message);
}

DECLARE_INSTANCE_TYPE(ky::ClientMethodRegistry)
