#pragma once

// net::Http2Response: the answer on one HTTP/2 stream. Handlers may call
// it from any thread; every operation is carried to the connection's
// network thread as a task (run at once when already there), where the
// head is submitted as a HEADERS frame and body data waits in the write
// queue until nghttp2's flow control takes it. Body bytes are never copied
// into nghttp2: DATA frames are written straight from the queued items.
// A handler that answers while its request is being read (on the network
// thread, inside the connection's read) has each operation done in place:
// no task, no trip through the stream's layers, no copy of the head.
//
// Locks: the response lock guards the stream field, which other threads
// read to post; it is held only to copy or clear that one reference, so a
// plain mutex serves. Only the network thread changes the field, so it
// reads it without the lock. The session and the
// write queue belong to the network thread. No lock is held while a
// callback or the stream runs.

#include "HttpResponse.h"
#include "TcpServer.h"
#include "http2/Http2Session.h"

#include <boost/container/small_vector.hpp>
#include <nghttp2/nghttp2.h>

#include <memory>
#include <mutex>
#include <variant>

namespace net
{
class Http2Response final : public HttpResponse
{
public:
	Http2Response(fwRefContainer<HttpRequest> request, std::shared_ptr<http2::Http2Session> session,
	              int32_t streamId, fwRefContainer<TcpServerStream> stream);
	~Http2Response() override;

	// One is made for every request: its memory comes from a per-thread cache.
	static void* operator new(size_t size);
	static void operator delete(void* block, size_t size);

	using HttpResponse::End;
	using HttpResponse::WriteHead;
	using HttpResponse::WriteOut;

	void WriteHead(int statusCode, std::string_view statusMessage, const HeaderMap& headers) override;
	void End() override;

	void WriteOut(std::string&& data, CompletionCallback&& onComplete) override;
	void WriteOut(const std::string& data, CompletionCallback&& onComplete) override;
	void WriteOut(std::vector<uint8_t>&& data, CompletionCallback&& onComplete) override;
	void WriteOut(std::unique_ptr<char[]> data, size_t length, CompletionCallback&& onComplete) override;
	void WriteOut(const std::vector<uint8_t>& data, CompletionCallback&& onComplete) override;

	void CloseConnection() override;
	void SetConnectionTimeout(uint64_t milliseconds) override;

	// Network thread: the stream or the connection closed. Runs the cancel
	// handler when the response had not ended; afterwards the response
	// does nothing on the wire.
	void Cancel();

	// nghttp2's data-source read and send-data steps for this stream.
	ssize_t ReadData(size_t length, uint32_t* dataFlags);
	int SendData(const uint8_t* frameHeader, size_t length);

private:
	struct WriteItem
	{
		std::variant<std::string, std::vector<uint8_t>, std::pair<std::unique_ptr<char[]>, size_t>> data;
		size_t handedOut = 0;
		CompletionCallback onComplete;

		const uint8_t* Bytes() const;
		size_t Length() const;
		size_t Remaining() const { return Length() - handedOut; }
	};

	// The items nghttp2 has yet to take, oldest first. A response's body is
	// most often one item, which is kept inline: a queue of blocks would
	// cost two allocations on every response.
	class WriteQueue
	{
	public:
		bool empty() const { return m_head == m_items.size(); }
		size_t size() const { return m_items.size() - m_head; }
		WriteItem& front() { return m_items[m_head]; }
		auto begin() const { return m_items.begin() + static_cast<ptrdiff_t>(m_head); }
		auto end() const { return m_items.end(); }

		void push_back(WriteItem&& item) { m_items.push_back(std::move(item)); }
		void pop_front();

	private:
		boost::container::small_vector<WriteItem, 1> m_items;
		// Items before it have left; they are dropped once they are half.
		size_t m_head = 0;
	};

	template<typename TData>
	void PostWrite(TData&& data, CompletionCallback&& onComplete);

	// Runs `step(session)` on the network thread, the session null once it
	// is gone: in place when the caller is inside the connection's read,
	// posted otherwise. Dropped, and false, when the stream is gone. Every
	// operation runs without asking first: this asks.
	template<typename TStep>
	bool Run(TStep&& step);
	bool Post(std::move_only_function<void()>&& task);
	bool InsideRead() const;

	// The steps, on the network thread.
	void SubmitHead(http2::Http2Session& session, int statusCode, const HeaderMap* given);
	void QueueWrite(http2::Http2Session& session, WriteItem&& item);
	void Finish(http2::Http2Session* session);
	void Resume(http2::Http2Session& session);

	std::shared_ptr<http2::Http2Session> TakeSession();
	fwRefContainer<TcpServerStream> TakeStream();

	// Network thread only.
	std::shared_ptr<http2::Http2Session> m_session;
	fwRefContainer<TcpServerStream> m_stream;
	std::mutex m_lock;
	// Tells the session's read apart from others on this thread; never
	// followed, since it may outlive the session.
	const http2::Http2Session* m_sessionIdentity;

	int32_t m_streamId;

	// Network thread only.
	WriteQueue m_writeQueue;
	// The data-source read deferred the stream: new data or the end resume it.
	bool m_deferred = false;
};
}
