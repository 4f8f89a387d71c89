#pragma once

// One HTTP/1.1 connection: its receive buffer and the state machine that
// turns the bytes into requests and bodies. Touched only on the stream's
// network thread (the read step, the re-parse and the close step).
//
//   Head         parse a head in place; dispatch it; go on to its body
//   FixedBody    wait for Content-Length bytes
//   ChunkedBody  decode the chunked coding as it arrives
//
// While a request is outstanding (dispatched, and its answer not yet ended
// and handed to the socket) no further head is parsed; bytes keep arriving
// into the buffer up to the limit.

#include "HttpServer.h"
#include "http1/BodyFraming.h"
#include "http1/ChunkedDecoder.h"
#include "http1/HeadParser.h"
#include "http1/Http1Response.h"
#include "http1/HttpState.h"
#include "http1/ReceiveBuffer.h"

#include <array>
#include <memory>

namespace net::http1
{
// Pipelined requests, an unfinished body and any head count together.
inline constexpr size_t kMaxBufferedBytes = 5 * 1024 * 1024;

// After this many passes through the head state the next answer asks the
// client to close, so one connection cannot hold a worker for ever.
inline constexpr int kRequestsBeforeClose = 10;

inline constexpr size_t kMaxHeaderLines = 50;

class Http1Connection : public std::enable_shared_from_this<Http1Connection>
{
public:
	Http1Connection(const HttpServer* server, fwRefContainer<TcpServerStream> stream,
	                std::shared_ptr<HttpState> state);

	// Sets the stream's callbacks. The close callback owns the connection;
	// the read callback only points at it, so the stream copies it without
	// an allocation per read.
	void Start();

	// The read callback: new bytes.
	void OnBytes(const std::vector<uint8_t>& bytes);

	// Runs the read step with no new bytes, once the outstanding request
	// has ended.
	void Reparse();

	// The close callback.
	void OnClose();

	// Whether bytes after the last request's end were read, or its body is
	// not read whole yet.
	bool HasUnreadInput() const { return m_readState != State::Head || !m_buffer.empty(); }

private:
	void Read(const uint8_t* bytes, size_t length);

	enum class State
	{
		Head,
		FixedBody,
		ChunkedBody,
	};

	// Each returns true to go on with the loop.
	bool ReadHead();
	bool ReadFixedBody();
	bool ReadChunkedBody();

	// Why a request is refused; each is answered with its status and
	// "Connection: close", then the connection is closed.
	enum class Refusal
	{
		// A malformed head, framing two readers could disagree on, a bad chunk.
		BadRequest,
		// A declared or buffered body over the limit.
		ContentTooLarge,
		// More header lines than the slots, or a head over the limit.
		HeaderFieldsTooLarge,
	};

	// A folded (obsolete line-folding) header line lets two readers of one
	// head disagree on a value such as Content-Length, so such a request is
	// refused.
	bool HasFoldedLine(const RequestHead& head) const;
	// Whether the peer waits for "100 Continue" before it sends the body.
	static bool ExpectsContinue(const HttpRequest& request, const BodyFraming& framing);
	// Whether a status can go out without passing for another request's
	// answer or landing inside one; when not, the refusal only closes.
	bool MayAnswerRefusal() const;
	void Refuse(Refusal refusal);
	static std::string_view StatusLine(Refusal refusal);
	void FinishBody(std::vector<uint8_t>&& body);

	const HttpServer* m_server;
	fwRefContainer<TcpServerStream> m_stream;
	std::shared_ptr<HttpState> m_state;

	State m_readState = State::Head;
	ReceiveBuffer m_buffer;
	// Head: the buffered length at the last incomplete parse.
	size_t m_previousLength = 0;
	std::array<HeaderField, kMaxHeaderLines> m_slots{};

	ChunkedDecoder m_decoder;
	std::vector<uint8_t> m_chunkedBody;
	// Raw bytes of the chunked body already decoded and dropped from the
	// buffer; they still count towards the buffered-bytes limit.
	size_t m_chunkedRawBytes = 0;
	uint64_t m_contentLength = 0;

	fwRefContainer<HttpRequest> m_currentRequest;
	fwRefContainer<Http1Response> m_currentResponse;
	int m_parseCounter = 0;
	bool m_closed = false;
};
}
