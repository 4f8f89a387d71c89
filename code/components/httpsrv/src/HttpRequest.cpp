#include "HttpRequest.h"

#include "ThreadBlockCache.h"

#include <mutex>

namespace net
{
HttpRequest::HttpRequest(int versionMajor, int versionMinor, HeaderString&& method, HeaderString&& path,
                         HeaderMap&& headers, const PeerAddress& remoteAddress, bool encrypted)
    : m_versionMajor(versionMajor), m_versionMinor(versionMinor), m_method(std::move(method)),
      m_path(std::move(path)), m_remoteAddress(remoteAddress), m_headers(std::move(headers)), m_encrypted(encrypted)
{
}

HttpRequest::~HttpRequest() = default;

void* HttpRequest::operator new(size_t size)
{
	return ThreadBlockCache<sizeof(HttpRequest)>::Allocate(size);
}

void HttpRequest::operator delete(void* block, size_t size)
{
	ThreadBlockCache<sizeof(HttpRequest)>::Free(block, size);
}

HeaderString HttpRequest::GetHeader(std::string_view name, std::string_view defaultValue) const
{
	auto it = m_headers.find(name);
	return it != m_headers.end() ? it->second : HeaderString(defaultValue);
}

void HttpRequest::SetDataHandler(const DataHandler& handler)
{
	std::optional<std::vector<uint8_t>> body;
	{
		std::unique_lock lock(m_dataLock);
		if (m_keptBody)
		{
			body = std::move(m_keptBody);
			m_keptBody.reset();
		}
		else
		{
			m_mayHoldDataHandler.store(true);
			m_dataHandler = (handler && !m_dataReleased.load()) ? std::make_shared<DataHandler>(handler) : nullptr;
			m_mayHoldDataHandler.store(m_dataHandler != nullptr);
			return;
		}
	}
	if (handler)
	{
		handler(*body);
	}
}

void HttpRequest::SetCancelHandler(const CancelHandler& handler)
{
	std::unique_lock lock(m_cancelLock);
	m_cancelHandler = handler ? std::make_shared<CancelHandler>(handler) : nullptr;
	m_holdsCancelHandler.store(m_cancelHandler != nullptr);
}

void HttpRequest::DeliverBody(std::vector<uint8_t>&& body)
{
	std::shared_ptr<DataHandler> handler;
	{
		std::unique_lock lock(m_dataLock);
		if (!m_dataHandler)
		{
			m_keptBody = std::move(body);
			return;
		}
		handler = std::move(m_dataHandler);
		m_dataHandler.reset();
		m_mayHoldDataHandler.store(false);
	}
	(*handler)(body);
}

void HttpRequest::ReleaseDataHandler()
{
	m_dataReleased.store(true);
	if (!m_mayHoldDataHandler.load())
	{
		return;
	}
	std::shared_ptr<DataHandler> handler;
	{
		std::unique_lock lock(m_dataLock);
		handler = std::move(m_dataHandler);
		m_dataHandler.reset();
		m_mayHoldDataHandler.store(false);
	}
	// Destroyed outside the lock: it may hold the last reference to this request.
}

void HttpRequest::RunCancelHandler()
{
	std::shared_ptr<CancelHandler> handler;
	{
		std::shared_lock lock(m_cancelLock);
		handler = m_cancelHandler;
	}
	if (handler)
	{
		(*handler)();
	}
	ClearCancelHandler();
}

void HttpRequest::ClearCancelHandler()
{
	// Seen clear, the field was empty at that moment: a handler set since
	// counts as set after the clear.
	if (!m_holdsCancelHandler.load())
	{
		return;
	}
	std::unique_lock lock(m_cancelLock);
	m_cancelHandler.reset();
	m_holdsCancelHandler.store(false);
}
}
