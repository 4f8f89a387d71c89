/*
 * Lets a caller start, cancel or re-weight one prepared transfer. The phase in the shared transfer
 * state settles the races: whoever moves it out of Prepared decides whether the easy handle is
 * submitted or discarded, never both. From then on, changes travel to the loop thread as work
 * items that hold their own share of the state, so they outlive this object.
 */
#include "RequestHandle.h"

#include "HttpClientState.h"

#include <mutex>

HttpRequestHandleImpl::HttpRequestHandleImpl(std::shared_ptr<CurlData> data) : m_data(std::move(data)) {}

HttpRequestHandleImpl::~HttpRequestHandleImpl()
{
	// A transfer that was never submitted never runs.
	int expected = CurlData::Prepared;
	if (m_data->phase.compare_exchange_strong(expected, CurlData::Finished))
	{
		m_data->state->Discard(*m_data);
	}
}

bool HttpRequestHandleImpl::IsFinished()
{
	return m_data->phase.load() == CurlData::Finished;
}

void HttpRequestHandleImpl::SetWeight(int weight)
{
	if (weight == -1)
	{
		weight = m_data->defaultWeight;
	}
	if (m_data->currentWeight.exchange(weight) == weight)
	{
		return;
	}
	if (m_data->phase.load() == CurlData::Prepared)
	{
		curl_easy_setopt(m_data->easy, CURLOPT_STREAM_WEIGHT, static_cast<long>(weight));
		return;
	}
	m_data->state->Post([data = m_data, weight] {
		// The transfer may have ended before this item runs, so its state is looked at again here.
		if (data->easy && data->phase.load() != CurlData::Finished)
		{
			curl_easy_setopt(data->easy, CURLOPT_STREAM_WEIGHT, static_cast<long>(weight));
		}
	});
}

void HttpRequestHandleImpl::Cancel()
{
	// Set before the phase is tried, so a transfer still queued is already marked when the loop
	// thread reaches it.
	m_data->cancelRequested = true;
	int expected = CurlData::Prepared;
	if (m_data->phase.compare_exchange_strong(expected, CurlData::Finished))
	{
		m_data->state->Discard(*m_data);
		return;
	}
	// The failed exchange has put the phase it found into expected.
	if (expected == CurlData::Finished)
	{
		return;
	}
	// In the multi handle, or about to be: AddTransfer drops a cancelled
	// transfer, and this removes one that was already added.
	m_data->state->Post([data = m_data] {
		if (data->inMulti)
		{
			data->state->Discard(*data);
		}
	});
}

std::string HttpRequestHandleImpl::ReadRawBody()
{
	std::lock_guard lock(m_data->rawBodyMutex);
	return m_data->rawBody;
}

void HttpRequestHandleImpl::Submit()
{
	int expected = CurlData::Prepared;
	if (m_started || !m_data->phase.compare_exchange_strong(expected, CurlData::Submitted))
	{
		return;
	}
	m_started = true;
	m_data->state->SubmitTransfer(m_data->heapReference);
}

void HttpRequestHandleImpl::SetCompletionHandler(CompletionHandler&& handler)
{
	m_data->completion = std::move(handler);
}
