#include "http2/Http2Response.h"

#include "ThreadBlockCache.h"

#include <boost/container/small_vector.hpp>

#include <fmt/format.h>

#include <mutex>

namespace net
{
Http2Response::Http2Response(fwRefContainer<HttpRequest> request, std::shared_ptr<http2::Http2Session> session,
                             int32_t streamId, fwRefContainer<TcpServerStream> stream)
    : HttpResponse(std::move(request)), m_session(std::move(session)), m_stream(std::move(stream)),
      m_sessionIdentity(m_session.get()), m_streamId(streamId)
{
}

Http2Response::~Http2Response() = default;

void* Http2Response::operator new(size_t size)
{
	return ThreadBlockCache<sizeof(Http2Response)>::Allocate(size);
}

void Http2Response::operator delete(void* block, size_t size)
{
	ThreadBlockCache<sizeof(Http2Response)>::Free(block, size);
}

const uint8_t* Http2Response::WriteItem::Bytes() const
{
	switch (data.index())
	{
		case 0:
			return reinterpret_cast<const uint8_t*>(std::get<0>(data).data());
		case 1:
			return std::get<1>(data).data();
		default:
			return reinterpret_cast<const uint8_t*>(std::get<2>(data).first.get());
	}
}

size_t Http2Response::WriteItem::Length() const
{
	switch (data.index())
	{
		case 0:
			return std::get<0>(data).size();
		case 1:
			return std::get<1>(data).size();
		default:
			return std::get<2>(data).second;
	}
}

void Http2Response::WriteQueue::pop_front()
{
	m_items[m_head++] = {};
	if (m_head == m_items.size())
	{
		m_items.clear();
		m_head = 0;
	}
	else if (m_head * 2 >= m_items.size())
	{
		// A body written while earlier items leave would otherwise grow
		// the queue for as long as it streams.
		m_items.erase(m_items.begin(), m_items.begin() + static_cast<ptrdiff_t>(m_head));
		m_head = 0;
	}
}

std::shared_ptr<http2::Http2Session> Http2Response::TakeSession()
{
	return m_session;
}

fwRefContainer<TcpServerStream> Http2Response::TakeStream()
{
	std::lock_guard lock(m_lock);
	return m_stream;
}

bool Http2Response::Post(std::move_only_function<void()>&& task)
{
	auto stream = TakeStream();
	if (!stream)
	{
		return false;
	}
	stream->ScheduleCallback(std::move(task), true);
	return true;
}

bool Http2Response::InsideRead() const
{
	// A stale identity matches no read: its session is gone only after
	// this response let go of it, and a session made later at the same
	// address was made after that.
	return http2::Http2Session::Receiving() == m_sessionIdentity;
}

template<typename TStep>
bool Http2Response::Run(TStep&& step)
{
	if (InsideRead())
	{
		// The network thread is the one that clears the fields: no lock.
		if (!m_stream)
		{
			return false;
		}
		step(m_session.get());
		return true;
	}
	return Post([self = fwRefContainer<Http2Response>(this), step = std::forward<TStep>(step)]() mutable {
		step(self->TakeSession().get());
	});
}

void Http2Response::WriteHead(int statusCode, std::string_view, const HeaderMap& headers)
{
	bool expected = false;
	if (!m_headSent.compare_exchange_strong(expected, true))
	{
		return;
	}
	if (InsideRead())
	{
		// Submitted before this returns: the caller's fields need no copy.
		// The network thread is the one that clears the fields: no lock.
		if (m_stream)
		{
			SubmitHead(*m_session, statusCode, headers.empty() ? nullptr : &headers);
		}
		return;
	}
	// Most heads carry the response's own fields only: without a copy of an
	// empty list the task fits its function without an allocation.
	auto given = headers.empty() ? nullptr : std::make_unique<HeaderMap>(headers);
	Post([self = fwRefContainer<Http2Response>(this), statusCode, given = std::move(given)]() {
		if (auto session = self->TakeSession())
		{
			self->SubmitHead(*session, statusCode, given.get());
		}
	});
}

void Http2Response::SubmitHead(http2::Http2Session& session, int statusCode, const HeaderMap* given)
{
	// nghttp2 copies the fields as it submits them: they are pointed at
	// where they are.
	boost::container::small_vector<nghttp2_nv, 16> nva;
	auto field = [&nva](std::string_view name, std::string_view value) {
		nva.push_back({reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
		               reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
		               NGHTTP2_NV_FLAG_NONE});
	};
	auto append = [&](const HeaderMap& list) {
		for (const auto& [name, value] : list)
		{
			if (!HeaderComparator::Equal(name, "transfer-encoding"))
			{
				field(name, value);
			}
		}
	};
	auto status = fmt::format_int(statusCode);
	field(":status", {status.data(), status.size()});
	if (given)
	{
		append(*given);
	}
	append(m_headers);

	nghttp2_data_provider provider{};
	provider.source.ptr = this;
	provider.read_callback = [](nghttp2_session*, int32_t, uint8_t*, size_t length, uint32_t* flags,
	                            nghttp2_data_source* source, void*) -> ssize_t {
		return static_cast<Http2Response*>(source->ptr)->ReadData(length, flags);
	};
	if (nghttp2_submit_response(session.Get(), m_streamId, nva.data(), nva.size(), &provider) != 0)
	{
		// A stream whose head cannot go out would wait for ever.
		nghttp2_submit_rst_stream(session.Get(), NGHTTP2_FLAG_NONE, m_streamId, NGHTTP2_INTERNAL_ERROR);
	}
	session.SendOrClose();
}

template<typename TData>
void Http2Response::PostWrite(TData&& data, CompletionCallback&& onComplete)
{
	Run([this, item = WriteItem{std::forward<TData>(data), 0, std::move(onComplete)}](
	        http2::Http2Session* session) mutable {
		if (session)
		{
			QueueWrite(*session, std::move(item));
		}
	});
}

void Http2Response::QueueWrite(http2::Http2Session& session, WriteItem&& item)
{
	// An empty item would never leave the queue: the data-source read
	// would offer nghttp2 zero bytes without the end flag for ever.
	if (item.Length() == 0)
	{
		if (item.onComplete)
		{
			item.onComplete(true);
		}
		return;
	}
	m_writeQueue.push_back(std::move(item));
	Resume(session);
	session.SendOrClose();
}

void Http2Response::WriteOut(std::string&& data, CompletionCallback&& onComplete)
{
	PostWrite(std::move(data), std::move(onComplete));
}

void Http2Response::WriteOut(const std::string& data, CompletionCallback&& onComplete)
{
	PostWrite(std::string(data), std::move(onComplete));
}

void Http2Response::WriteOut(std::vector<uint8_t>&& data, CompletionCallback&& onComplete)
{
	PostWrite(std::move(data), std::move(onComplete));
}

void Http2Response::WriteOut(std::unique_ptr<char[]> data, size_t length, CompletionCallback&& onComplete)
{
	PostWrite(std::pair<std::unique_ptr<char[]>, size_t>(std::move(data), length), std::move(onComplete));
}

void Http2Response::WriteOut(const std::vector<uint8_t>& data, CompletionCallback&& onComplete)
{
	PostWrite(std::vector<uint8_t>(data), std::move(onComplete));
}

void Http2Response::End()
{
	HttpResponse::End();
	if (!Run([this](http2::Http2Session* session) { Finish(session); }))
	{
		m_ended = true;
	}
}

void Http2Response::Finish(http2::Http2Session* session)
{
	{
		std::lock_guard lock(m_lock);
		m_stream.reset();
	}
	m_ended = true;
	if (session)
	{
		Resume(*session);
		session->SendOrClose();
	}
}

void Http2Response::Resume(http2::Http2Session& session)
{
	// Only a stream whose data-source read said "deferred" waits to be
	// resumed; a head just submitted has not been asked yet.
	if (m_deferred)
	{
		m_deferred = false;
		nghttp2_session_resume_data(session.Get(), m_streamId);
	}
}

void Http2Response::CloseConnection()
{
	m_ended = true;
	if (auto stream = TakeStream())
	{
		stream->Close();
	}
}

void Http2Response::SetConnectionTimeout(uint64_t milliseconds)
{
	if (auto stream = TakeStream())
	{
		stream->StartConnectionTimeout(milliseconds);
	}
}

void Http2Response::Cancel()
{
	if (m_request && !m_ended.load())
	{
		m_request->RunCancelHandler();
	}
	// The session is the network thread's alone; the stream is read by
	// other threads under the lock, and is most often let go already by the
	// end of the response.
	std::shared_ptr<http2::Http2Session> session = std::move(m_session);
	fwRefContainer<TcpServerStream> stream;
	if (m_stream)
	{
		std::lock_guard lock(m_lock);
		stream = std::move(m_stream);
	}
	// Dropped outside the lock: either may be the last reference.
}

ssize_t Http2Response::ReadData(size_t length, uint32_t* dataFlags)
{
	bool ended = m_ended.load();
	if (m_writeQueue.empty())
	{
		if (ended)
		{
			*dataFlags |= NGHTTP2_DATA_FLAG_EOF;
			return 0;
		}
		m_deferred = true;
		return NGHTTP2_ERR_DEFERRED;
	}
	*dataFlags |= NGHTTP2_DATA_FLAG_NO_COPY;
	const WriteItem& front = m_writeQueue.front();
	size_t n = std::min(length, front.Remaining());
	if (ended && m_writeQueue.size() == 1 && n == front.Remaining())
	{
		*dataFlags |= NGHTTP2_DATA_FLAG_EOF;
	}
	return static_cast<ssize_t>(n);
}

int Http2Response::SendData(const uint8_t* frameHeader, size_t length)
{
	size_t queued = 0;
	for (const auto& item : m_writeQueue)
	{
		queued += item.Remaining();
		if (queued >= length)
		{
			break;
		}
	}
	if (queued < length)
	{
		return NGHTTP2_ERR_WOULDBLOCK;
	}

	// nghttp2 sends on the network thread, the one that clears the field.
	http2::Http2Session* session = m_session.get();
	if (!session)
	{
		return NGHTTP2_ERR_CALLBACK_FAILURE;
	}
	session->Gather(frameHeader, 9);
	if (length == 0)
	{
		return 0;
	}

	// Small pieces travel with the frames gathered around them; a large
	// item that goes out whole is handed to the stream without a copy.
	constexpr size_t kGatherLimit = 4096;
	WriteItem& front = m_writeQueue.front();
	if (length < front.Remaining())
	{
		session->Gather(front.Bytes() + front.handedOut, length);
		front.handedOut += length;
		return 0;
	}

	WriteItem item = std::move(front);
	m_writeQueue.pop_front();
	if (item.handedOut != 0 || length <= kGatherLimit)
	{
		session->Gather(item.Bytes() + item.handedOut, length);
		session->GatherCompletion(std::move(item.onComplete));
		return 0;
	}

	session->Flush();
	TcpServerStream* stream = session->GetStream();
	switch (item.data.index())
	{
		case 0:
			stream->Write(std::move(std::get<0>(item.data)), std::move(item.onComplete));
			break;
		case 1:
			stream->Write(std::move(std::get<1>(item.data)), std::move(item.onComplete));
			break;
		default:
		{
			auto& [buffer, size] = std::get<2>(item.data);
			stream->Write(std::move(buffer), size, std::move(item.onComplete));
			break;
		}
	}
	return 0;
}
}
