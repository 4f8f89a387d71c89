#pragma once

// ky::ResourceHttpExchange: one request to a resource's HTTP handler, from
// its arrival to its answer (or its end by time-out, stop or a closed
// connection). It hands the handler a request object (method, path after
// the resource's name, address, secure, headers, setDataHandler) and a
// response object (writeHead, write, send); each function of those objects
// is a native callback that comes back to this exchange alone, and goes
// when the exchange finishes.
//
// Threads: made on the HTTP loop the request arrived on; from Start on,
// used only on the loop that runs the scripts (svMain, ResourceHttpLoop).

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <msgpack.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ky
{
class ResourceManager;
class ScriptFunctionRef;

class ResourceHttpExchange : public std::enable_shared_from_this<ResourceHttpExchange>
{
public:
	static constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

	ResourceHttpExchange(std::string resource, fwRefContainer<net::HttpRequest> request,
	                     fwRefContainer<net::HttpResponse> response);
	~ResourceHttpExchange();

	const std::string& GetResource() const { return m_resource; }
	bool IsFinished() const { return m_finished; }

	// Calls the handler of that reference with the request and the response;
	// `onFinished` runs once, when the exchange finishes. A failed call ends
	// it with 500.
	void Start(ResourceManager* manager, const std::string& handler, std::function<void()> onFinished);
	// The body, whole: held until the script sets its data handler.
	void OnBody(std::vector<uint8_t> body);
	// Lets go of the callbacks and the data handler; what is written later
	// is dropped.
	void Finish();
	// Answers with the status and the text unless part of an answer is out,
	// which is cut instead; then finishes.
	void FinishWithStatus(int status, const char* text);

private:
	using Method = void (ResourceHttpExchange::*)(const msgpack::object& arguments);

	std::string MakeCallback(Method method);
	void PackRequest(msgpack::packer<msgpack::sbuffer>& packer);
	void PackResponse(msgpack::packer<msgpack::sbuffer>& packer);
	void Call(const std::string& reference, const msgpack::sbuffer& payload);

	void SetDataHandler(const msgpack::object& arguments);
	void WriteHead(const msgpack::object& arguments);
	void Write(const msgpack::object& arguments);
	void Send(const msgpack::object& arguments);

	std::string m_resource;
	fwRefContainer<net::HttpRequest> m_request;
	fwRefContainer<net::HttpResponse> m_response;
	// Not counted: the server instance's manager outlives its requests.
	ResourceManager* m_manager = nullptr;
	std::function<void()> m_onFinished;
	// The native callbacks handed to the script, released when it finishes.
	std::vector<std::string> m_callbacks;
	std::shared_ptr<ScriptFunctionRef> m_dataHandler;
	std::optional<std::vector<uint8_t>> m_body;
	bool m_finished = false;
};
}
