/*
 * Drives libcurl's multi interface from a libuv loop. Other threads only push into two queues and
 * signal; the loop thread drains them, adds transfers to the multi handle, and feeds it socket
 * events and time-outs. After such a step ScanFinished collects the ended transfers, and Finish
 * runs their callbacks before Discard frees them. Multi handle, timers, polls and m_active belong
 * to the loop thread, while m_wakeLock guards the two wake-up handles that other threads use.
 */
#include "HttpClientState.h"

#include "TransferCallbacks.h"

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace
{
// How often transfers with a stall limit are looked at.
constexpr uint64_t kStallCheckMs = 50;
}

HttpClientState::HttpClientState(HttpClient* client, std::string userAgent, const std::string& loopName)
    : m_client(client), m_userAgent(std::move(userAgent))
{
	m_multi = curl_multi_init();
	curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, CURLPIPE_HTTP1 | CURLPIPE_MULTIPLEX);
	curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(HttpClient::kMaxHostConnections));
	curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &HttpClientState::OnSocket);
	curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
	curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &HttpClientState::OnTimer);
	curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);

	m_holder = Instance<net::UvLoopManager>::Get()->GetOrCreate(loopName.empty() ? "httpClient" : loopName);
	m_loop = m_holder->GetLoop();
	// libuv handles must be initialised on the loop's own thread, so the timers and wake-ups are
	// made there; until then their pointers are null and the code using them checks for that.
	m_holder->EnqueueCallback([this] { SetUpOnLoop(); });
}

HttpClientState::~HttpClientState() = default;

void HttpClientState::SetUpOnLoop()
{
	m_timer = new uv_timer_t;
	uv_timer_init(m_loop, m_timer);
	m_timer->data = this;

	m_stallTimer = new uv_timer_t;
	uv_timer_init(m_loop, m_stallTimer);
	m_stallTimer->data = this;

	auto* transferWake = new uv_async_t;
	uv_async_init(m_loop, transferWake, [](uv_async_t* async) {
		static_cast<HttpClientState*>(async->data)->DrainTransfers();
	});
	transferWake->data = this;

	auto* workWake = new uv_async_t;
	uv_async_init(m_loop, workWake, [](uv_async_t* async) { static_cast<HttpClientState*>(async->data)->DrainWork(); });
	workWake->data = this;

	// Pushes made before the wake-ups are stored are drained just below;
	// later ones signal. The drain runs outside the lock, since the work
	// and completions it runs may post again.
	{
		std::unique_lock lock(m_wakeLock);
		m_workWake = workWake;
		m_transferWake = transferWake;
	}
	DrainWork();
	DrainTransfers();
}

void HttpClientState::SubmitTransfer(std::shared_ptr<CurlData>* heapReference)
{
	// Push first, then look for the wake-up: either the handle is there and gets signalled, or
	// SetUpOnLoop has yet to store it and its drain finds the entry.
	m_pendingTransfers.push(heapReference);
	// The shared lock lets many threads signal at once but keeps ShutDownOnLoop from closing the
	// handle during the send.
	std::shared_lock lock(m_wakeLock);
	if (m_transferWake)
	{
		uv_async_send(m_transferWake);
	}
}

void HttpClientState::Post(Work&& work)
{
	m_postedWork.push(std::move(work));
	std::shared_lock lock(m_wakeLock);
	if (m_workWake)
	{
		uv_async_send(m_workWake);
	}
}

void HttpClientState::DrainWork()
{
	// Runs until the queue is empty because libuv may merge several sends into one wake-up.
	for (Work work; m_postedWork.try_pop(work);)
	{
		work();
	}
}

void HttpClientState::DrainTransfers()
{
	for (std::shared_ptr<CurlData>* reference; m_pendingTransfers.try_pop(reference);)
	{
		AddTransfer(reference);
	}
}

void HttpClientState::AddTransfer(std::shared_ptr<CurlData>* heapReference)
{
	// This copy keeps the transfer alive through Discard, which deletes the heap reference.
	std::shared_ptr<CurlData> data = *heapReference;
	if (data->cancelRequested.load())
	{
		Discard(*data);
		return;
	}
	if (!data->failure.empty())
	{
		// Failed before any transfer: the caller still hears of it here.
		std::string failure = data->failure;
		// Taken out before Discard, so the transfer is already Finished and cleaned up when the
		// caller hears of the failure.
		auto completion = std::move(data->completion);
		Discard(*data);
		if (completion)
		{
			completion(false, failure);
		}
		return;
	}
	data->inMulti = true;
	m_active.insert(data.get());
	curl_multi_add_handle(m_multi, data->easy);
	if (data->stallTimeoutMs != 0)
	{
		WatchStalls();
	}
}

void HttpClientState::WatchStalls()
{
	if (!uv_is_active(reinterpret_cast<uv_handle_t*>(m_stallTimer)))
	{
		uv_timer_start(m_stallTimer, &HttpClientState::OnStallCheck, kStallCheckMs, kStallCheckMs);
	}
}

void HttpClientState::OnStallCheck(uv_timer_t* timer)
{
	auto* state = static_cast<HttpClientState*>(timer->data);
	int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
	                  std::chrono::steady_clock::now().time_since_epoch())
	                  .count();
	// Sockets are gathered first and acted on after the walk, so m_active is not being iterated
	// while libcurl runs its callbacks.
	std::vector<curl_socket_t> due;
	bool watching = false;
	for (CurlData* data : state->m_active)
	{
		if (data->stallTimeoutMs == 0)
		{
			continue;
		}
		watching = true;
		// The clock starts at the first progress report, and 0 means none came yet. The limit is
		// in milliseconds and the clock in nanoseconds: 2000 ms compares as 2000000000.
		if (data->firstProgressNs != 0 && now - data->firstProgressNs > data->stallTimeoutMs * 1000000)
		{
			if (data->socket != CURL_SOCKET_BAD)
			{
				due.push_back(data->socket);
			}
		}
	}
	// The last transfer with a limit is gone; AddTransfer starts the timer again for the next one.
	if (!watching)
	{
		uv_timer_stop(timer);
		return;
	}
	for (curl_socket_t socket : due)
	{
		int running = 0;
		curl_multi_socket_action(state->m_multi, socket, 0, &running);
	}
	state->ScanFinished();
}

// Ends a transfer on the loop thread, whether or not it reached the multi handle. Callers hold
// their own shared_ptr, since the heap reference goes at the end.
void HttpClientState::Discard(CurlData& data)
{
	if (data.inMulti)
	{
		// The easy handle must leave the multi handle before it is cleaned up.
		curl_multi_remove_handle(m_multi, data.easy);
		m_active.erase(&data);
		data.inMulti = false;
	}
	curl_easy_cleanup(data.easy);
	data.easy = nullptr;
	// Finish may have run this already and left it empty, so the step happens once on either path.
	if (auto pre = std::move(data.preCompletion))
	{
		data.preCompletion = nullptr;
		pre();
	}
	data.phase = CurlData::Finished;
	// May drop the last reference: nothing of `data` is used afterwards.
	delete std::exchange(data.heapReference, nullptr);
}

int HttpClientState::OnSocket(CURL* easy, curl_socket_t socket, int what, void* user, void* socketContext)
{
	auto* state = static_cast<HttpClientState*>(user);
	auto* context = static_cast<PollContext*>(socketContext);

	std::shared_ptr<CurlData>* reference = nullptr;
	curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&reference));
	if (reference)
	{
		CurlData& data = **reference;
		if (what != CURL_POLL_REMOVE)
		{
			data.socket = socket;
		}
		else if (data.socket == socket)
		{
			data.socket = CURL_SOCKET_BAD;
		}
	}

	if (what == CURL_POLL_REMOVE)
	{
		if (context)
		{
			uv_poll_stop(&context->poll);
			state->m_polls.erase(context);
			// libuv still uses the poll handle until its close callback, so the context is deleted
			// there and not here.
			uv_close(reinterpret_cast<uv_handle_t*>(&context->poll),
			         [](uv_handle_t* handle) { delete static_cast<PollContext*>(handle->data); });
			curl_multi_assign(state->m_multi, socket, nullptr);
		}
		return 0;
	}
	if (!context)
	{
		context = new PollContext{{}, socket, state};
		uv_poll_init_socket(state->m_loop, &context->poll, socket);
		context->poll.data = context;
		state->m_polls.insert(context);
		// libcurl passes the context back on later calls for this socket, which then only change
		// the watched events.
		curl_multi_assign(state->m_multi, socket, context);
	}
	int events = 0;
	if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
	{
		events |= UV_READABLE;
	}
	if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
	{
		events |= UV_WRITABLE;
	}
	uv_poll_start(&context->poll, events, &HttpClientState::OnPoll);
	return 0;
}

void HttpClientState::OnPoll(uv_poll_t* poll, int, int events)
{
	auto* context = static_cast<PollContext*>(poll->data);
	HttpClientState* state = context->state;
	// On a poll error libuv reports no events; flags of 0 then make libcurl check the socket
	// itself.
	int flags = 0;
	if (events & UV_READABLE)
	{
		flags |= CURL_CSELECT_IN;
	}
	if (events & UV_WRITABLE)
	{
		flags |= CURL_CSELECT_OUT;
	}
	int running = 0;
	curl_multi_socket_action(state->m_multi, context->socket, flags, &running);
	state->ScanFinished();
}

int HttpClientState::OnTimer(CURLM*, long timeoutMs, void* user)
{
	auto* state = static_cast<HttpClientState*>(user);
	if (!state->m_timer)
	{
		return 0;
	}
	if (timeoutMs < 0)
	{
		uv_timer_stop(state->m_timer);
	}
	else
	{
		// One shot, with 0 raised to 1 ms; libcurl calls OnTimer again when it wants another
		// time-out.
		uv_timer_start(state->m_timer, &HttpClientState::OnTimeout, timeoutMs == 0 ? 1 : timeoutMs, 0);
	}
	return 0;
}

void HttpClientState::OnTimeout(uv_timer_t* timer)
{
	auto* state = static_cast<HttpClientState*>(timer->data);
	int running = 0;
	curl_multi_socket_action(state->m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
	state->ScanFinished();
}

void HttpClientState::ScanFinished()
{
	int left = 0;
	while (CURLMsg* message = curl_multi_info_read(m_multi, &left))
	{
		if (message->msg == CURLMSG_DONE)
		{
			// Both values are read out before the call, as the message is no longer valid once
			// Discard removes the handle.
			Finish(message->easy_handle, message->data.result);
		}
	}
}

void HttpClientState::Finish(CURL* easy, CURLcode result)
{
	std::shared_ptr<CurlData>* reference = nullptr;
	curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&reference));
	std::shared_ptr<CurlData> data = *reference;

	// Runs before the completion, so a downloaded file is closed when the caller is told, and also
	// runs for a cancelled transfer.
	if (auto pre = std::move(data->preCompletion))
	{
		data->preCompletion = nullptr;
		pre();
	}
	if (!data->cancelRequested.load())
	{
		RunCompletion(*data, result);
	}
	Discard(*data);
}

void HttpClientState::ShutDown()
{
	// On the loop thread itself, waiting for a queued callback would block the thread that has to
	// run it.
	if (m_holder->IsCurrentThread())
	{
		ShutDownOnLoop();
		return;
	}
	std::promise<void> done;
	m_holder->EnqueueCallback([this, &done] {
		ShutDownOnLoop();
		done.set_value();
	});
	done.get_future().wait();
}

void HttpClientState::ShutDownOnLoop()
{
	{
		std::unique_lock lock(m_wakeLock);
		auto close = [](uv_async_t*& async) {
			if (async)
			{
				uv_close(reinterpret_cast<uv_handle_t*>(async),
				         [](uv_handle_t* handle) { delete reinterpret_cast<uv_async_t*>(handle); });
				async = nullptr;
			}
		};
		close(m_transferWake);
		close(m_workWake);
	}

	for (std::shared_ptr<CurlData>* reference; m_pendingTransfers.try_pop(reference);)
	{
		std::shared_ptr<CurlData> data = *reference;
		Discard(*data);
	}
	// Starts from the beginning each round because Discard erases the entry from m_active.
	while (!m_active.empty())
	{
		std::shared_ptr<CurlData> data = *(*m_active.begin())->heapReference;
		Discard(*data);
	}
	m_postedWork.clear();

	// Comes before the polls and timers are closed: the cleanup can still call OnSocket and
	// OnTimer, which use them. Polls removed that way leave m_polls, so the loop below closes just
	// the rest.
	curl_multi_cleanup(m_multi);
	m_multi = nullptr;

	for (PollContext* context : m_polls)
	{
		uv_close(reinterpret_cast<uv_handle_t*>(&context->poll),
		         [](uv_handle_t* handle) { delete static_cast<PollContext*>(handle->data); });
	}
	m_polls.clear();

	for (uv_timer_t** timer : {&m_timer, &m_stallTimer})
	{
		if (*timer)
		{
			uv_close(reinterpret_cast<uv_handle_t*>(*timer),
			         [](uv_handle_t* handle) { delete reinterpret_cast<uv_timer_t*>(handle); });
			*timer = nullptr;
		}
	}
}
