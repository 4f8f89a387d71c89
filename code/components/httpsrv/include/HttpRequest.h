#pragma once

// net::HttpRequest: one parsed request of either protocol. The protocol
// servers build it on the connection's network thread and hand it to the
// handlers; a handler may set its body and cancel handlers from any thread.
//
// The body is handed over exactly once: to the data handler that is set
// when the body completes, or, when none is set yet, kept and handed to
// the first data handler set afterwards. Each handler field has a lock of
// its own, and no callback is ever called with a lock held.

#include "HttpHeaders.h"
#include "KyExport.h"
#include "PeerAddress.h"
#include "fwRefCountable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace net
{
class KY_EXPORT HttpRequest : public fwRefCountable
{
public:
	using DataHandler = std::function<void(const std::vector<uint8_t>& body)>;
	using CancelHandler = std::function<void()>;

	// The head is taken over, not copied: a list of 16 fields lives inside
	// the map, so each move of it moves every field.
	HttpRequest(int versionMajor, int versionMinor, HeaderString&& method, HeaderString&& path, HeaderMap&& headers,
	            const PeerAddress& remoteAddress, bool encrypted = false);
	~HttpRequest() override;

	// One is made for every request: its memory comes from a per-thread cache.
	static void* operator new(size_t size);
	static void operator delete(void* block, size_t size);

	std::pair<int, int> GetVersion() const { return {m_versionMajor, m_versionMinor}; }
	const HeaderString& GetMethod() const { return m_method; }
	const HeaderString& GetPath() const { return m_path; }
	const PeerAddress& GetRemoteAddress() const { return m_remoteAddress; }
	// Whether the request came over TLS (TcpServerStream::IsEncrypted).
	bool IsEncrypted() const { return m_encrypted; }
	const HeaderMap& GetHeaders() const { return m_headers; }

	// A copy of the first value stored under `name` (any case), or of the default.
	HeaderString GetHeader(std::string_view name, std::string_view defaultValue = {}) const;

	// Any thread. An empty handler counts as none.
	void SetDataHandler(const DataHandler& handler);
	void SetCancelHandler(const CancelHandler& handler);

	// Protocol servers only, on the connection's network thread.
	void DeliverBody(std::vector<uint8_t>&& body);
	void RunCancelHandler();

	// The protocol server is done with the request: no body can arrive any
	// more, so a waiting data handler is released (a kept body stays). A
	// handler that holds its own request would otherwise keep both alive.
	void ReleaseDataHandler();

	// Called by HttpResponse::End: closing the connection afterwards no
	// longer counts as a cancel.
	void ClearCancelHandler();

private:
	int m_versionMajor;
	int m_versionMinor;
	HeaderString m_method;
	HeaderString m_path;
	PeerAddress m_remoteAddress;
	HeaderMap m_headers;
	bool m_encrypted;

	// Guarded by m_dataLock: the handler waiting for the body, or the body
	// that completed before any handler was set.
	std::shared_ptr<DataHandler> m_dataHandler;
	std::optional<std::vector<uint8_t>> m_keptBody;
	std::shared_mutex m_dataLock;
	// Most requests never get a data or cancel handler, and every one is
	// released and ended: these let release and end skip the locks then.
	// A setter raises its flag before it looks at m_dataReleased, and
	// release sets m_dataReleased before it looks at the flag, so one of
	// them always sees the other (both sequentially consistent).
	std::atomic<bool> m_mayHoldDataHandler{false};
	// Set by ReleaseDataHandler: later handlers are not kept either.
	std::atomic<bool> m_dataReleased{false};

	// Guarded by m_cancelLock; the flag is written under it.
	std::shared_ptr<CancelHandler> m_cancelHandler;
	std::shared_mutex m_cancelLock;
	std::atomic<bool> m_holdsCancelHandler{false};
};
}
