/*
 * Turns one HTTP request into a call of a script function, and the script's calls back into the
 * HTTP answer. Start packs the request and response maps, whose functions are callbacks bound to
 * this object, and calls the handler; the script then reaches WriteHead, Write, Send and
 * SetDataHandler through the lambda MakeCallback builds. The body and its data handler may come in
 * either order, and whichever comes second makes the call. An answer, a failure and a time-out all
 * end in Finish, which sets m_finished, and after that callbacks and bodies are ignored. The
 * object must be owned by a shared_ptr before Start, because the callbacks are made from
 * weak_from_this.
 */
#include "http/ResourceHttpExchange.h"

#include "core/ScriptFunctionRef.h"
#include "files/PlainTextAnswer.h"

#include "ResourceCallbackComponent.h"
#include "ResourceManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace ky
{
namespace
{
// The call's arguments; a leading object is the response or request
// itself, passed by a method call (res:send(...)), and is skipped.
std::vector<msgpack::object> Arguments(const msgpack::object& arguments)
{
	if (arguments.type != msgpack::type::ARRAY)
	{
		return {};
	}
	// The objects are copied shallowly: strings and nested tables still point into the caller's
	// handle, so the list must not outlive the callback.
	std::vector<msgpack::object> list(arguments.via.array.ptr, arguments.via.array.ptr + arguments.via.array.size);
	// For res:writeHead(200, {...}) the array is [map, 200, map] and becomes [200, map]. Any map
	// in first place is dropped, so a table can't be passed as a real first argument.
	if (!list.empty() && list.front().type == msgpack::type::MAP)
	{
		list.erase(list.begin());
	}
	return list;
}

// Gives strings and numbers as text; nil, booleans, tables and function references give none, and
// each caller decides what that means.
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
	// Writes only the length and type; the body has to follow at once with exactly that many
	// bytes, or the rest of the payload is misread.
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
	// Read as unsigned, so that bytes from 0x80 up, as in UTF-8 names, don't count as below 0x20
	// and pass unchanged. A tab becomes \x09.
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
			// The range is checked on the 64-bit value before the cast, so a huge number can't
			// wrap into a valid status.
			return value.via.u64 >= 200 && value.via.u64 <= 599 ? std::optional(static_cast<int>(value.via.u64))
			                                                    : std::nullopt;
		case msgpack::type::FLOAT32:
		case msgpack::type::FLOAT64:
			number = value.via.f64;
			break;
		default:
			return std::nullopt;
	}
	// Written as a negated range so that NaN, which fails every comparison, is refused too. 404.0
	// gives 404, while 200.5 differs from its floor and gives none.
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
			// The quotes show that the script passed a string: writeHead("200") is refused, and
			// the message reads "200" in quotes rather than a plain number.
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
}

// No callbacks are made here: weak_from_this works only once a shared_ptr owns the object, so that
// waits for Start.
ResourceHttpExchange::ResourceHttpExchange(std::string resource, fwRefContainer<net::HttpRequest> request,
                                           fwRefContainer<net::HttpResponse> response)
    : m_resource(std::move(resource)), m_request(std::move(request)), m_response(std::move(response))
{
}

ResourceHttpExchange::~ResourceHttpExchange() = default;

void ResourceHttpExchange::Start(ResourceManager* manager, const std::string& handler,
                                 std::function<void()> onFinished)
{
	// The manager and onFinished are set before anything is packed or called: MakeCallback and
	// Call use the manager, and a handler that sends its answer at once runs Finish while Call is
	// still on the stack.
	m_manager = manager;
	m_onFinished = std::move(onFinished);
	msgpack::sbuffer payload;
	msgpack::packer<msgpack::sbuffer> packer(payload);
	packer.pack_array(2);
	PackRequest(packer);
	PackResponse(packer);
	Call(handler, payload);
}

void ResourceHttpExchange::PackRequest(msgpack::packer<msgpack::sbuffer>& packer)
{
	const net::HttpRequest& request = *m_request;
	// Cuts the slash and the resource's name, so the path must be at least that long, which the
	// endpoint's prefix gives. For the resource "shop", "/shop/buy" becomes "/buy", "/shop"
	// becomes "/" and "/shop?a=1" becomes "/?a=1".
	std::string path(request.GetPath().view().substr(m_resource.size() + 1));
	if (path.empty() || path.front() != '/')
	{
		path.insert(0, "/");
	}
	// The count must equal the number of pairs packed below, setDataHandler included; a new field
	// needs a new count.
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
		// Two headers "A: 1" and "a: 2" become one entry "a" with the value "1, 2".
		joined += joined.empty() ? std::string(value.view()) : ", " + std::string(value.view());
	}
	packer.pack_map(static_cast<uint32_t>(headers.size()));
	for (const auto& [name, value] : headers)
	{
		PackText(packer, name);
		PackText(packer, value);
	}
	PackText(packer, "setDataHandler");
	PackReference(packer, MakeCallback(&ResourceHttpExchange::SetDataHandler));
}

void ResourceHttpExchange::PackResponse(msgpack::packer<msgpack::sbuffer>& packer)
{
	packer.pack_map(3);
	PackText(packer, "writeHead");
	PackReference(packer, MakeCallback(&ResourceHttpExchange::WriteHead));
	PackText(packer, "write");
	PackReference(packer, MakeCallback(&ResourceHttpExchange::Write));
	PackText(packer, "send");
	PackReference(packer, MakeCallback(&ResourceHttpExchange::Send));
}

std::string ResourceHttpExchange::MakeCallback(Method method)
{
	// Weak, so a script that keeps its response object doesn't keep the exchange and its
	// connection objects alive.
	std::weak_ptr<ResourceHttpExchange> weak = weak_from_this();
	std::string reference = m_manager->GetComponent<ResourceCallbackComponent>()->CreateCallback(
	    [weak, method](const msgpack::object_handle& arguments) {
		    // Held for the call: a send finishes the exchange, which its
		    // owner then lets go of.
		    auto exchange = weak.lock();
		    // A call that comes after the end does nothing and raises no error in the script.
		    if (exchange && !exchange->m_finished)
		    {
			    ((*exchange).*method)(arguments.get());
		    }
	    });
	// Recorded so that Finish can release it; a reference missing from this list would stay
	// registered after the exchange is gone.
	m_callbacks.push_back(reference);
	return reference;
}

void ResourceHttpExchange::Call(const std::string& reference, const msgpack::sbuffer& payload)
{
	// Every runtime answers a call that returned with its packed results; a
	// call that failed (the handler threw, and its runtime printed why)
	// answers nothing, and the request is not left to wait for its time-out.
	std::string results = m_manager->CallReference(reference, std::string(payload.data(), payload.size()));
	if (results.empty())
	{
		// If the handler had already sent its answer before it failed, the exchange is finished
		// and this does nothing; if only the head or a part was out, the connection is cut.
		FinishWithStatus(500, "The resource's handler failed.");
	}
}

void ResourceHttpExchange::SetDataHandler(const msgpack::object& arguments)
{
	auto list = Arguments(arguments);
	if (list.empty() || !IsFunctionReference(list[0]))
	{
		return;
	}
	m_dataHandler = std::make_shared<ScriptFunctionRef>(std::string(list[0].via.ext.data(), list[0].via.ext.size));
	if (m_body)
	{
		// Moving out leaves the optional engaged with an emptied vector, so it is reset as well;
		// otherwise a second setDataHandler call would deliver an empty body.
		std::vector<uint8_t> body = std::move(*m_body);
		m_body.reset();
		OnBody(std::move(body));
	}
}

void ResourceHttpExchange::OnBody(std::vector<uint8_t> body)
{
	if (m_finished)
	{
		return;
	}
	// Checked on the real size, since a request may reach this point without a usable declared
	// length. A body of exactly the limit passes.
	if (body.size() > kMaxBodyBytes)
	{
		FinishWithStatus(413, "The request body is too large.");
		return;
	}
	if (!m_dataHandler)
	{
		// The script hasn't asked for the body yet; SetDataHandler passes it back in here once it
		// does.
		m_body = std::move(body);
		return;
	}
	msgpack::sbuffer payload;
	msgpack::packer<msgpack::sbuffer> packer(payload);
	packer.pack_array(1);
	// Packed as a string with its length, so the script gets the raw bytes, zeros included.
	packer.pack_str(static_cast<uint32_t>(body.size()));
	packer.pack_str_body(reinterpret_cast<const char*>(body.data()), static_cast<uint32_t>(body.size()));
	Call(m_dataHandler->Get(), payload);
}

void ResourceHttpExchange::WriteHead(const msgpack::object& arguments)
{
	auto list = Arguments(arguments);
	// The head can go out once, so a later call is ignored, even one with a bad status.
	if (m_response->HasSentHeaders())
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
	// A value may be text or a list of texts: {["Set-Cookie"] = {"a=1", "b=2"}} gives one name
	// with two values. Names and values that have no text form are skipped without an error.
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
			// One bad value refuses the whole call, even when the others in its list are fine.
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
		m_response->SetHeader(HeaderString(name), values);
	}
	m_response->SetStatusCode(*status);
	m_response->WriteHead(*status);
}
void ResourceHttpExchange::Write(const msgpack::object& arguments)
{
	auto list = Arguments(arguments);
	if (list.empty())
	{
		return;
	}
	// Data without a text form, such as nil or a table, writes nothing.
	if (auto data = Text(list[0]))
	{
		m_response->Write(std::move(*data));
	}
}

void ResourceHttpExchange::Send(const msgpack::object& arguments)
{
	auto list = Arguments(arguments);
	// Without usable data the answer still ends, just with no further body, and the exchange
	// finishes either way.
	std::optional<std::string> data = list.empty() ? std::nullopt : Text(list[0]);
	if (data)
	{
		m_response->End(std::move(*data));
	}
	else
	{
		m_response->End();
	}
	Finish();
}

void ResourceHttpExchange::Finish()
{
	if (m_finished)
	{
		return;
	}
	// Set before anything is released, so that a nested call of Finish returns at once.
	m_finished = true;
	m_request->SetDataHandler({});
	// Null when the exchange ends before Start, for instance when the connection closes while the
	// request waits; no callbacks exist then.
	if (m_manager)
	{
		auto callbacks = m_manager->GetComponent<ResourceCallbackComponent>();
		for (const std::string& reference : m_callbacks)
		{
			callbacks->ReleaseCallback(reference);
		}
	}
	m_callbacks.clear();
	m_dataHandler.reset();
	// Taken out of the member before the call, so it can't run twice. It stays last because the
	// owner drops its reference here, possibly the final one, and members must not be touched
	// after it.
	if (auto onFinished = std::exchange(m_onFinished, nullptr))
	{
		onFinished();
	}
}

void ResourceHttpExchange::FinishWithStatus(int status, const char* text)
{
	// Lets a time-out or a resource stop arrive after the answer without touching the response
	// again.
	if (m_finished)
	{
		return;
	}
	if (m_response->HasSentHeaders())
	{
		// Part of an answer is out: the only honest end is to cut it.
		m_response->CloseConnection();
	}
	else
	{
		AnswerPlainText(m_response, status, text);
	}
	Finish();
}
}
