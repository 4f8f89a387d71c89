// The TCP port multiplexer with the patterns the server puts behind it, in
// the order they are created: on the listen port the HTTP request line, the
// TLS ClientHello and the voice Version message; on the developer console
// port the console bridge's tag sniffer (its profile route's HTTP pattern
// is left out: its file includes what this clang cannot compile). A
// connection on a memory stream receives a valid start of one of the
// protocols (or none) and a tail, repeated to any length (well past the
// multiplexer's bound on undecided bytes), cut into reads. The input: the
// start's kind (its top bit picks the console port), the read length, the
// tail's repeat count, then the tail. Besides memory safety:
//   - a pattern's Match is final: it answers the same for the whole
//     connection's bytes (a NoMatch is not, by design: the HTTP pattern
//     refuses a start that is no method until the line ends, and then
//     reads only its version);
//   - the multiplexer decides as the patterns say, read by read: the first
//     child to match gets the connection, else it closes once no pattern
//     waits or, while some wait, once more than the bound is held;
//   - the child's stream delivers every byte of the connection, in order,
//     starting with the ones the match was made on.

#include "MultiplexTcpServer.h"
#include "ProtocolPatterns.h"
#include "TagMessages.h"
#include "TcpServer.h"
#include "VoiceServer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"

namespace
{
using net::MultiplexPatternMatchResult;

const std::vector<net::MultiplexPatternFunction> kListenPort = {
	&ky::MatchHttpRequestLine,
	&ky::MatchTlsClientHello,
	&ky::VoiceServer::MatchVersionMessage,
};
const std::vector<net::MultiplexPatternFunction> kConsolePort = {
	&conbridge::MatchTag,
};

// Valid starts of each protocol, from the pattern tests.
std::vector<uint8_t> Start(uint8_t kind)
{
	static const std::string kStarts[] = {
		"",
		"GET / HTTP/1.1\r\nHost: x\r\n",
		"POST /client HTTP/1.0\r\nContent-Length: 100000\r\n\r\n",
		"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n",
		std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
		// A Version frame: type 0, a body of 9 bytes (version, os "Linux").
		std::string("\x00\x00\x00\x00\x00\x09\x08\x84\x84\x04\x1a\x03Lin", 15),
		// A console's registration and command, marker 00 D3 and length.
		std::string("PPCR\x00\xD3\x00\x00\x00\x0c\x00\x00", 12),
		std::string("CMND\x00\xD3\x00\x00\x00\x12\x00\x00quit\x00", 17),
	};
	const std::string& start = kStarts[kind % std::size(kStarts)];
	return std::vector<uint8_t>(start.begin(), start.end());
}

class MemoryStream : public net::TcpServerStream
{
public:
	net::PeerAddress GetPeerAddress() override
	{
		return *net::PeerAddress::FromString("127.0.0.1:40000", 0, net::PeerAddress::LookupType::NumericOnly);
	}

	using net::TcpServerStream::Write;

	void Write(const std::vector<uint8_t>&, net::TcpWriteCompletion&& onComplete) override
	{
		if (onComplete)
		{
			onComplete(true);
		}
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

	void ScheduleCallback(net::TcpScheduledCallback&& callback, bool) override { callback(); }

	void StartConnectionTimeout(uint64_t) override {}

	void Receive(const std::vector<uint8_t>& bytes)
	{
		if (auto read = GetReadCallback())
		{
			read(bytes);
		}
	}

	bool closed = false;
};

class StandInServer : public net::TcpServer
{
public:
	void Connect(const fwRefContainer<net::TcpServerStream>& stream) { GetConnectionCallback()(stream); }
};

struct Child
{
	fwRefContainer<net::TcpServer> server;
	fwRefContainer<net::TcpServerStream> stream;
	std::vector<uint8_t> received;
};

// What the multiplexer must have done once `held` bytes are in.
struct Decision
{
	std::optional<size_t> child;
	bool closed = false;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 3)
	{
		return 0;
	}
	std::vector<uint8_t> bytes = Start(data[0] & 0x7F);
	size_t repeats = 1 + data[2] % 64;
	for (size_t i = 0; i < repeats; ++i)
	{
		bytes.insert(bytes.end(), data + 3, data + size);
	}
	// At most 256 reads: every read makes the patterns look at all bytes so
	// far, and a few hundred reads reach every state.
	size_t readLength = std::max<size_t>(1 + size_t(data[1]) * 97, bytes.size() / 256);

	const std::vector<net::MultiplexPatternFunction>& patterns = data[0] & 0x80 ? kConsolePort : kListenPort;
	auto multiplexer = MakeRef<net::MultiplexTcpServer>();
	std::vector<Child> children(patterns.size());
	for (size_t i = 0; i < patterns.size(); ++i)
	{
		Child& child = children[i];
		child.server = multiplexer->CreateServer(patterns[i]);
		child.server->SetConnectionCallback([&child](fwRefContainer<net::TcpServerStream> stream) {
			Check(!child.stream.GetRef());
			child.stream = stream;
			stream->SetReadCallback([&child](const std::vector<uint8_t>& read) {
				child.received.insert(child.received.end(), read.begin(), read.end());
			});
		});
	}
	auto stand = MakeRef<StandInServer>();
	multiplexer->AttachToServer(stand);
	auto stream = MakeRef<MemoryStream>();
	stand->Connect(stream);

	// The model: the patterns asked over the bytes so far, read by read.
	Decision decision;
	size_t delivered = 0;
	for (size_t at = 0; at < bytes.size() && !stream->closed; at += readLength)
	{
		std::vector<uint8_t> read(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + readLength));
		stream->Receive(read);
		delivered = std::min(bytes.size(), at + readLength);
		if (decision.child || decision.closed)
		{
			continue;
		}
		std::vector<uint8_t> held(bytes.begin(), bytes.begin() + delivered);
		bool waiting = false;
		for (size_t i = 0; i < patterns.size() && !decision.child; ++i)
		{
			MultiplexPatternMatchResult answer = patterns[i](held);
			if (answer == MultiplexPatternMatchResult::Match)
			{
				decision.child = i;
			}
			waiting = waiting || answer == MultiplexPatternMatchResult::NeedMoreData;
		}
		if (!decision.child && (!waiting || held.size() > net::MultiplexTcpServer::kMaxUndecidedBytes))
		{
			decision.closed = true;
		}
		Check(stream->closed == decision.closed);
	}

	if (decision.child)
	{
		Check(patterns[*decision.child](bytes) == MultiplexPatternMatchResult::Match);
	}
	for (size_t i = 0; i < children.size(); ++i)
	{
		bool chosen = decision.child == i;
		Check(bool(children[i].stream.GetRef()) == chosen);
		if (chosen)
		{
			Check(children[i].received == std::vector<uint8_t>(bytes.begin(), bytes.begin() + delivered));
		}
	}
	if (!decision.child && !decision.closed)
	{
		Check(!stream->closed);
	}
	for (Child& child : children)
	{
		if (child.stream.GetRef())
		{
			child.stream->Close();
		}
	}
	stream->Close();
	return 0;
}
