// Loopback figures of the HTTP servers against a trivial handler (a fixed
// 12-byte body):
//   - HTTP/1.1 keep-alive requests per second and latency, with wrk;
//   - HTTP/2 requests per second with h2load -c64 -m100;
//   - heap allocations per request: of the whole server process during the
//     wrk and h2load runs, and of httpsrv alone (parse, dispatch, answer)
//     on an in-memory stream.
// The load tools run as child processes; the server runs in this process.
//
//   http_bench [SECONDS_PER_RUN]

#include "HttpServer.h"
#include "TcpServerManager.h"
#include "TestSockets.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <regex>
#include <string>
#include <thread>

namespace
{
// Every allocation of the process, by any library, goes through these.
std::atomic<uint64_t> g_allocations{0};
}

// Counts the allocation, then takes the memory from malloc so that the deletes below can use free.
// A size of zero is raised to one byte because malloc(0) may return null, which would be mistaken
// here for running out of memory.
void* operator new(size_t size)
{
	g_allocations.fetch_add(1, std::memory_order_relaxed);
	if (void* p = std::malloc(size ? size : 1))
	{
		return p;
	}
	throw std::bad_alloc();
}

// Goes through the scalar form, which does the counting, so an array allocation is counted once.
void* operator new[](size_t size)
{
	return operator new(size);
}

void* operator new(size_t size, std::align_val_t alignment)
{
	g_allocations.fetch_add(1, std::memory_order_relaxed);
	size_t align = static_cast<size_t>(alignment);
	// aligned_alloc is given a multiple of the alignment, so the size is rounded up: 100 bytes at
	// alignment 64 become (100 + 63) / 64 * 64 = 128.
	if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align))
	{
		return p;
	}
	throw std::bad_alloc();
}

// This and the other delete forms end in free, which accepts memory from both malloc and
// aligned_alloc. They have to stay matched with the new forms above; releases are not counted.
void operator delete(void* p) noexcept
{
	std::free(p);
}

void operator delete[](void* p) noexcept
{
	std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
	std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
	std::free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
	std::free(p);
}

void operator delete(void* p, size_t, std::align_val_t) noexcept
{
	std::free(p);
}

namespace
{
using Request = fwRefContainer<net::HttpRequest>;
using Response = fwRefContainer<net::HttpResponse>;

// Shared by the HTTP/1.1, HTTP/2 and in-memory runs, so the same handler cost is part of each
// allocation figure.
class HelloHandler : public net::HttpHandler
{
public:
	bool HandleRequest(Request, Response response) override
	{
		// Twelve characters fit the small-string buffer of the common standard libraries, so
		// building this string needs no heap allocation of its own.
		response->End(std::string("hello world\n"));
		return true;
	}
};

// Blocks until the child closes its output and returns stdout and stderr as one text. If the pipe
// can't be opened the text is empty, and if the tool is missing it holds the shell's error
// message; Find then yields "?" for the figures.
std::string Run(const std::string& command)
{
	std::string output;
	FILE* pipe = popen((command + " 2>&1").c_str(), "r");
	if (!pipe)
	{
		return output;
	}
	char buffer[4096];
	for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
	{
		output.append(buffer, n);
	}
	pclose(pipe);
	return output;
}

// Returns the first capture group of the first match, so a pattern must contain a group. With the
// pattern for the wrk total, "12345 requests in 5.00s" gives "12345". Without a match the result
// is "?", which main has to rule out before it converts a total to a number.
std::string Find(const std::string& text, const std::string& pattern)
{
	std::smatch match;
	return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string("?");
}

// A stream that answers nothing back: measures httpsrv's own work.
class NullStream : public net::TcpServerStream
{
public:
	net::PeerAddress GetPeerAddress() override { return {}; }
	using net::TcpServerStream::Write;
	void Write(const std::vector<uint8_t>&, net::TcpWriteCompletion&& onComplete) override
	{
		// Success is reported before Write returns, so the server sees each write as already
		// finished and nothing queues up.
		if (onComplete)
		{
			onComplete(true);
		}
	}
	void Write(std::string&&, net::TcpWriteCompletion&& onComplete) override
	{
		if (onComplete)
		{
			onComplete(true);
		}
	}
	void Close() override { RunCloseCallbackOnce(); }
	// There is no event loop behind this stream, so the callback runs at once on the caller's
	// thread and the flag is ignored.
	void ScheduleCallback(net::TcpScheduledCallback&& callback, bool) override { callback(); }
	void StartConnectionTimeout(uint64_t) override {}

	// Hands bytes to the server as if they had just arrived from a socket. The read callback must
	// be set by then, so the stream goes through Connect first.
	void Receive(const std::vector<uint8_t>& bytes) { GetReadCallback()(bytes); }
};

// Takes the place of a listening socket: once an HTTP server is attached, Connect passes it a
// stream as though a client had been accepted. AttachToServer must come before Connect, which
// calls the connection callback directly.
class StandIn : public net::TcpServer
{
public:
	void Connect(const fwRefContainer<net::TcpServerStream>& stream) { GetConnectionCallback()(stream); }
};

double AllocationsPerRequestInMemory()
{
	auto server = MakeRef<net::HttpServerImpl>();
	auto stand = MakeRef<StandIn>();
	server->AttachToServer(stand);
	server->RegisterHandler(MakeRef<HelloHandler>());
	std::string text = "GET /plaintext HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\nAccept: */*\r\n\r\n";
	// Built once before counting starts and passed by reference, so preparing the request bytes
	// adds nothing to the count.
	std::vector<uint8_t> request(text.begin(), text.end());

	// Five requests per connection stay below the request limit.
	constexpr int kConnections = 2000;
	constexpr int kPerConnection = 5;
	uint64_t before = g_allocations.load();
	for (int c = 0; c < kConnections; ++c)
	{
		auto stream = MakeRef<NullStream>();
		stand->Connect(stream);
		for (int r = 0; r < kPerConnection; ++r)
		{
			stream->Receive(request);
		}
		stream->Close();
	}
	uint64_t connectionCost = 0;
	{
		uint64_t start = g_allocations.load();
		for (int c = 0; c < kConnections; ++c)
		{
			auto stream = MakeRef<NullStream>();
			stand->Connect(stream);
			stream->Close();
		}
		connectionCost = g_allocations.load() - start;
	}
	uint64_t total = g_allocations.load() - before - connectionCost;
	// The divisor is 2000 * 5 = 10000 requests.
	return static_cast<double>(total) / (kConnections * kPerConnection);
}
}

// The three measurements run one after another because they share g_allocations; overlapping runs
// would mix their counts. The results are printed only after the last one, so printing stays out
// of the figures too.
int main(int argc, char** argv)
{
	// The duration applies to each of the two load runs, so the default takes about ten seconds in
	// total.
	int seconds = argc > 1 ? std::atoi(argv[1]) : 5;

	auto manager = MakeRef<net::TcpServerManager>();
	int http1Port = testnet::FreePort();
	int http2Port = testnet::FreePort();
	auto tcp1 = manager->CreateServer(*net::PeerAddress::FromString(fmt::format("127.0.0.1:{}", http1Port), 0,
	                                                                net::PeerAddress::LookupType::NumericOnly));
	auto tcp2 = manager->CreateServer(*net::PeerAddress::FromString(fmt::format("127.0.0.1:{}", http2Port), 0,
	                                                                net::PeerAddress::LookupType::NumericOnly));
	auto http1 = MakeRef<net::HttpServerImpl>();
	auto http2 = MakeRef<net::Http2ServerImpl>();
	http1->RegisterHandler(MakeRef<HelloHandler>());
	http2->RegisterHandler(MakeRef<HelloHandler>());
	// The handlers are registered before the servers are attached, so even the first connection
	// finds one.
	http1->AttachToServer(tcp1);
	http2->AttachToServer(tcp2);
	testnet::WaitForListen(http1Port, std::chrono::seconds(3));
	testnet::WaitForListen(http2Port, std::chrono::seconds(3));

	// wrk is a separate process, so its own heap use never reaches g_allocations. The difference
	// holds what this process allocated meanwhile, including the few allocations made by building
	// the command and collecting the output.
	uint64_t before = g_allocations.load();
	std::string wrk = Run(fmt::format("wrk -t4 -c64 -d{}s --latency http://127.0.0.1:{}/plaintext", seconds, http1Port));
	uint64_t wrkAllocations = g_allocations.load() - before;
	std::string wrkTotal = Find(wrk, R"((\d+) requests in)");

	before = g_allocations.load();
	std::string h2load =
	    Run(fmt::format("h2load -c64 -m100 -t4 -D {} http://127.0.0.1:{}/plaintext", seconds, http2Port));
	uint64_t h2Allocations = g_allocations.load() - before;
	// Captures the third number: "requests: 100 total, 100 started, 98 done" gives 98, so requests
	// that were started but never finished don't lower the figure per request.
	std::string h2Total = Find(h2load, R"(requests: \d+ total, \d+ started, (\d+) done)");

	double inMemory = AllocationsPerRequestInMemory();

	fmt::print("{:<44} {:>14}\n", "measure", "value");
	fmt::print("{:<44} {:>14}\n", "HTTP/1.1 wrk -t4 -c64: requests/s", Find(wrk, R"(Requests/sec:\s+([\d.]+))"));
	fmt::print("{:<44} {:>14}\n", "HTTP/1.1 wrk latency p50", Find(wrk, R"(50%\s+([\d.]+\w+))"));
	fmt::print("{:<44} {:>14}\n", "HTTP/1.1 wrk latency p99", Find(wrk, R"(99%\s+([\d.]+\w+))"));
	fmt::print("{:<44} {:>14}\n", "HTTP/1.1 wrk socket errors", Find(wrk, R"(Socket errors: ([^\n]+))"));
	fmt::print("{:<44} {:>14}\n", "HTTP/2 h2load -c64 -m100: requests/s", Find(h2load, R"(finished in [\d.]+\w+, ([\d.]+) req/s)"));
	fmt::print("{:<44} {:>14}\n", "HTTP/2 h2load succeeded / failed",
	           Find(h2load, R"(requests: \d+ total, \d+ started, \d+ done, (\d+ succeeded, \d+ failed))"));
	// h2load prints min, max and mean in that order, so this pattern skips two columns and the one
	// for the maximum skips one.
	fmt::print("{:<44} {:>14}\n", "HTTP/2 h2load time for request mean",
	           Find(h2load, R"(time for request:\s+\S+\s+\S+\s+(\S+))"));
	fmt::print("{:<44} {:>14}\n", "HTTP/2 h2load time for request max",
	           Find(h2load, R"(time for request:\s+\S+\s+(\S+))"));
	// The test for "?" must come first, because stoull throws on text that is not a number; the
	// second test avoids dividing by zero. As an example, 900000 allocations over 60000 requests
	// print 15.0.
	if (wrkTotal != "?" && std::stoull(wrkTotal) > 0)
	{
		fmt::print("{:<44} {:>14.1f}\n", "allocations/request, server process (wrk)",
		           static_cast<double>(wrkAllocations) / static_cast<double>(std::stoull(wrkTotal)));
	}
	if (h2Total != "?" && std::stoull(h2Total) > 0)
	{
		fmt::print("{:<44} {:>14.1f}\n", "allocations/request, server process (h2load)",
		           static_cast<double>(h2Allocations) / static_cast<double>(std::stoull(h2Total)));
	}
	fmt::print("{:<44} {:>14.1f}\n", "allocations/request, httpsrv alone (HTTP/1.1)", inMemory);
	return 0;
}
