#pragma once

// net::Http1Response: writes one HTTP/1.1 answer on the connection's
// stream. The framing of the body is decided once, when the head goes out:
// chunked, unless the peer speaks HTTP/1.0 or the answer is marked
// identity. Those get a Content-Length when the whole length is known then
// (the handler set one, or the answer ends with its head); otherwise the
// body runs to the close of the connection ("Connection: close", no
// length), so every byte the handler writes reaches the peer as this one
// answer. Answers that carry no body by definition (to HEAD, 1xx, 204 and
// 304) send their head and nothing else, so the connection stays in step.
// A declared length holds the body to it: what a handler writes past it is
// dropped, and an answer that ends short or was cut closes the connection,
// since the peer would read the difference from the next answer. A length
// that readers could take differently (not plain digits, several that
// disagree) is dropped and the body framed as if none was given.
//
// Any thread may write; the stream orders the writes of one thread.

#include "HttpResponse.h"
#include "TcpServer.h"
#include "http1/HttpState.h"

#include <memory>
#include <mutex>
#include <optional>

namespace net
{
class Http1Response final : public HttpResponse
{
public:
	Http1Response(fwRefContainer<TcpServerStream> stream, fwRefContainer<HttpRequest> request,
	              std::shared_ptr<http1::HttpState> state, bool closeRequested);
	~Http1Response() override;

	// One is made for every request: its memory comes from a per-thread cache.
	static void* operator new(size_t size);
	static void operator delete(void* block, size_t size);

	using HttpResponse::End;
	using HttpResponse::WriteHead;
	using HttpResponse::WriteOut;

	void WriteHead(int statusCode, std::string_view statusMessage, const HeaderMap& headers) override;
	void End() override;
	// An answer whose head is not out yet and whose body is small leaves
	// with its head and its end in one stream write.
	void End(const std::string& data) override;
	void End(std::string&& data) override;
	void BeforeWriteHead(size_t length) override;

	void WriteOut(std::string&& data, CompletionCallback&& onComplete) override;
	void WriteOut(const std::string& data, CompletionCallback&& onComplete) override;
	void WriteOut(std::vector<uint8_t>&& data, CompletionCallback&& onComplete) override;
	void WriteOut(std::unique_ptr<char[]> data, size_t length, CompletionCallback&& onComplete) override;
	void WriteOut(const std::vector<uint8_t>& data, CompletionCallback&& onComplete) override;

	bool CanWriteFile() override;
	void WriteFile(int descriptor, uint64_t offset, uint64_t length, CompletionCallback&& onComplete) override;

	void CloseConnection() override;
	void SetConnectionTimeout(uint64_t milliseconds) override;

	// A request that waits for "100 Continue" before it sends its body: the
	// network thread marks its answer before the handlers see it, and once
	// they were asked sends the interim answer, unless a final head went out
	// first. Such a head closes the connection after its answer, since the
	// peer may then never send the body the connection would wait for.
	void AwaitContinue() { m_continue = Continue::Awaited; }
	void SendContinue();

private:
	// The head's decisions and its write, under m_headMutex when an interim
	// answer may be written from the network thread meanwhile.
	std::unique_lock<std::mutex> LockHead();

	// Appends the head that WriteHead writes to `out`, with its decisions:
	// whether the answer has a body, whether the connection closes after it.
	void ComposeHead(int statusCode, std::string_view statusMessage, const HeaderMap& headers, std::string& out);
	// The framed bytes of one body write, appended to `out`.
	void ComposeChunk(const void* data, size_t length, std::string& out);
	// Ends the answer with its head, `data` and its end in one write; false,
	// having written nothing, when the head is out already, the data is large
	// or the answer has ended.
	bool EndInOneWrite(const std::string& data);
	// Marks the answer ended and writes `last`, the answer's remaining bytes,
	// with the completion that reads the next request or closes.
	void WriteLast(const std::string& last);

	// Once the answer has drained: lets the connection parse the next head.
	void ReadNextRequest();
	// Once an answer that closes has been handed to the socket.
	void CloseAfterEnd();

	// Puts the chosen framing's entries into a header set.
	void ApplyFraming(HeaderMap& headers);

	// End with data whose head is not out yet: the data is the whole body.
	void KnowWholeBody();

	// Drops the framing entries an answer without a body must not carry.
	void ApplyBodyless(HeaderMap& headers, int statusCode) const;

	// Common path of every WriteOut form: how many of the bytes the caller
	// writes itself, before EndChunk; nothing when they are dropped
	// (bodyless answer, empty chunk, past the declared length) with the
	// completion told so, or when a small chunk went out framed in one
	// stream write.
	std::optional<size_t> BeginChunk(const void* data, size_t length, CompletionCallback& onComplete);
	void EndChunk();

	// How many of `length` body bytes fit under the declared length, counted
	// as written; past it the rest is cut, once with a warning.
	uint64_t FitToDeclaredLength(uint64_t length);
	// An answer that went out cut or short of its declared length closes
	// its connection.
	void CloseIfBodyMisfits();

	fwRefContainer<TcpServerStream> m_stream;
	std::shared_ptr<http1::HttpState> m_state;

	// Written by the first BeforeWriteHead and the head writer, before any
	// body write of the same handler; read by the writes and End.
	bool m_chunked = false;
	// Neither chunks nor a length: the body ends with the connection.
	bool m_untilClose = false;
	bool m_framingDecided = false;
	bool m_bodyless = false;
	// Set by an End with data before the framing is decided.
	bool m_wholeBodyKnown = false;
	size_t m_framingLength = 0;
	// The Content-Length the head gives, when the body is framed by one.
	std::optional<uint64_t> m_declaredLength;
	// Written by the body writes, which one handler makes in turn; read by
	// the end.
	uint64_t m_bodyBytes = 0;
	bool m_bodyCut = false;

	bool m_closeRequested;

	// A second End must not end the next pipelined request.
	std::atomic<bool> m_endCalled{false};

	enum class Continue : uint8_t
	{
		None,
		Awaited,
		Sent,
	};
	// Set to Awaited before any handler holds the answer, so while it is None
	// it stays None and the head takes no lock; later changes under
	// m_headMutex, which orders the interim answer's write before or after
	// the head's.
	std::atomic<Continue> m_continue{Continue::None};
	std::mutex m_headMutex;
};
}
