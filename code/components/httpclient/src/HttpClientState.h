#pragma once

// The private state of an HttpClient and its loop integration: libcurl's
// multi interface driven by socket polls and one timer on the client's
// event loop. The multi handle, the polls and the timer belong to the loop
// thread. Other threads reach it only through the two queues, each with a
// wake-up that the loop thread creates during its set-up; the reader-writer
// lock around the wake-ups is taken exclusively only to store and to clear
// them, and the set-up drains both queues right after storing them, so a
// push made before the wake-ups exist is either drained by the set-up or
// signalled afterwards.

#include "CurlData.h"
#include "HttpClient.h"
#include "UvLoopManager.h"

#include <curl/curl.h>
#include <tbb/concurrent_queue.h>
#include <uv.h>

#include <functional>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>

class HttpClientState
{
public:
	using Work = std::move_only_function<void()>;

	HttpClientState(HttpClient* client, std::string userAgent, const std::string& loopName);
	~HttpClientState();

	HttpClient* GetClient() const { return m_client; }
	const std::string& GetUserAgent() const { return m_userAgent; }

	// Any thread: hands a submitted transfer or a work item to the loop.
	void SubmitTransfer(std::shared_ptr<CurlData>* heapReference);
	void Post(Work&& work);

	// Ends a transfer without its completion: takes the easy handle out of
	// the multi handle when it is in, cleans it up, runs the pre-completion
	// step and drops the heap reference. Called by the easy handle's owner:
	// the preparing thread before Submit, the loop thread after.
	void Discard(CurlData& data);

	// Stops everything on the loop thread and waits for it.
	void ShutDown();

private:
	struct PollContext
	{
		uv_poll_t poll;
		curl_socket_t socket;
		HttpClientState* state;
	};

	void SetUpOnLoop();
	void ShutDownOnLoop();
	void DrainWork();
	void DrainTransfers();
	void AddTransfer(std::shared_ptr<CurlData>* heapReference);
	void ScanFinished();
	void Finish(CURL* easy, CURLcode result);

	static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* user, void* socketContext);
	static int OnTimer(CURLM* multi, long timeoutMs, void* user);
	static void OnPoll(uv_poll_t* poll, int status, int events);
	static void OnTimeout(uv_timer_t* timer);

	// libcurl reports progress only when a transfer runs, and a transfer
	// that hears nothing does not run; while a transfer with a stall limit
	// is active this timer runs the ones past their limit, so their
	// progress callback can stop them.
	void WatchStalls();
	static void OnStallCheck(uv_timer_t* timer);

	HttpClient* m_client;
	std::string m_userAgent;

	CURLM* m_multi = nullptr;
	fwRefContainer<net::UvLoopHolder> m_holder;
	uv_loop_t* m_loop = nullptr;

	// Created by the loop-thread set-up; closed by the shut-down.
	uv_timer_t* m_timer = nullptr;
	uv_timer_t* m_stallTimer = nullptr;
	uv_async_t* m_transferWake = nullptr;
	uv_async_t* m_workWake = nullptr;
	// Guards the two wake-up pointers (see the file comment).
	std::shared_mutex m_wakeLock;

	// Filled by any thread, drained by the loop thread.
	tbb::concurrent_queue<std::shared_ptr<CurlData>*> m_pendingTransfers;
	tbb::concurrent_queue<Work> m_postedWork;

	// Loop thread only.
	std::set<CurlData*> m_active;
	std::set<PollContext*> m_polls;
};
