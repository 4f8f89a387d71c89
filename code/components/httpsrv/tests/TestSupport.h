#pragma once

// A stream that runs on the test's own thread: writes are recorded,
// completions and queued callbacks wait until Drain runs them, the way a
// loop would run them after the current callback returns.

#include "HttpServer.h"
#include "TcpServer.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testhttp
{
inline net::PeerAddress Loopback(int port)
{
	return *net::PeerAddress::FromString(fmt::sprintf("127.0.0.1:%d", port), 0,
	                                     net::PeerAddress::LookupType::NumericOnly);
}

class FakeStream : public net::TcpServerStream
{
public:
	net::PeerAddress GetPeerAddress() override { return Loopback(40000); }

	using net::TcpServerStream::Write;

	void Write(const std::vector<uint8_t>& data, net::TcpWriteCompletion&& onComplete) override
	{
		if (closed)
		{
			return;
		}
		writes.emplace_back(data.begin(), data.end());
		output.append(data.begin(), data.end());
		if (onComplete)
		{
			(holdCompletions ? m_heldCompletions : m_tasks).push_back([cb = std::move(onComplete)]() mutable {
				cb(true);
			});
		}
	}

	// Write completions held back come after every queued callback, as on a
	// socket whose peer reads slowly.
	void CompleteHeldWrites()
	{
		while (!m_heldCompletions.empty())
		{
			auto completion = std::move(m_heldCompletions.front());
			m_heldCompletions.pop_front();
			completion();
		}
		Drain();
	}

	void Close() override
	{
		if (closed)
		{
			return;
		}
		closed = true;
		RunCloseCallbackOnce();
		SetReadCallback({});
		SetCloseCallback({});
	}

	void CloseWithNothingMoreToRead() override
	{
		closedWithNothingToRead = !closed;
		Close();
	}

	void ScheduleCallback(net::TcpScheduledCallback&& callback, bool performInline) override
	{
		if (performInline)
		{
			callback();
			return;
		}
		m_tasks.push_back(std::move(callback));
	}

	void StartConnectionTimeout(uint64_t milliseconds) override { timeouts.push_back(milliseconds); }
	void StartHeadDeadline() override { headDeadlineRunning = true; }
	void EndHeadDeadline() override { headDeadlineRunning = false; }

	// Delivers bytes as one received chunk, then runs what was queued.
	void Receive(std::string_view bytes)
	{
		if (auto read = GetReadCallback())
		{
			read(std::vector<uint8_t>(bytes.begin(), bytes.end()));
		}
		Drain();
	}

	void Drain()
	{
		while (!m_tasks.empty())
		{
			auto task = std::move(m_tasks.front());
			m_tasks.pop_front();
			task();
		}
	}

	// Takes what was written since the last call.
	std::string TakeOutput()
	{
		std::string out;
		out.swap(output);
		return out;
	}

	std::string output;
	std::vector<std::string> writes;
	std::vector<uint64_t> timeouts;
	bool closed = false;
	// Closed by CloseWithNothingMoreToRead.
	bool closedWithNothingToRead = false;
	bool holdCompletions = false;
	bool headDeadlineRunning = false;

private:
	std::deque<net::TcpScheduledCallback> m_tasks;
	std::deque<net::TcpScheduledCallback> m_heldCompletions;
};

// A handler made of a function; returns what the function returns.
class FunctionHandler : public net::HttpHandler
{
public:
	using Function = std::function<bool(fwRefContainer<net::HttpRequest>, fwRefContainer<net::HttpResponse>)>;

	explicit FunctionHandler(Function function) : m_function(std::move(function)) {}

	bool HandleRequest(fwRefContainer<net::HttpRequest> request, fwRefContainer<net::HttpResponse> response) override
	{
		return m_function(std::move(request), std::move(response));
	}

private:
	Function m_function;
};

inline fwRefContainer<net::HttpHandler> Handler(FunctionHandler::Function function)
{
	return MakeRef<FunctionHandler>(std::move(function));
}

// A server of type TServer attached to nothing; streams are handed to it
// through a TCP server stand-in.
class StandInServer : public net::TcpServer
{
public:
	void Connect(const fwRefContainer<net::TcpServerStream>& stream) { GetConnectionCallback()(stream); }
};

// An HTTP server of type TServer with one connection on a FakeStream; it
// keeps every request and its response, and onRequest, when set, answers.
template<typename TServer>
class ServerOnFakeStream : public testing::Test
{
protected:
	void Connect()
	{
		m_server = MakeRef<TServer>();
		m_stand = MakeRef<StandInServer>();
		m_server->AttachToServer(m_stand);
		m_server->RegisterHandler(Handler([this](Request request, Response response) {
			requests.push_back(request);
			responses.push_back(response);
			if (onRequest)
			{
				onRequest(request, response);
			}
			return true;
		}));
		stream = MakeRef<FakeStream>();
		m_stand->Connect(stream);
	}

	net::HttpServer& Server() { return *m_server; }

	using Request = fwRefContainer<net::HttpRequest>;
	using Response = fwRefContainer<net::HttpResponse>;

	std::function<void(Request, Response)> onRequest;
	std::vector<Request> requests;
	std::vector<Response> responses;
	fwRefContainer<FakeStream> stream;

private:
	fwRefContainer<TServer> m_server;
	fwRefContainer<StandInServer> m_stand;
};
}
