#pragma once

// net::HttpResponse: the answer to one request, shared by the HTTP/1.1 and
// HTTP/2 writers. Handlers call the non-virtual operations from any thread;
// each protocol implements the virtual ones on its own stream.
//
// Write paths: Write and End with data first tell the writer the length of
// their data (BeforeWriteHead), then write the head if it was not sent yet,
// with the status code field, then the data. The WriteHead forms never
// store their code in that field.

#include "HttpHeaders.h"
#include "HttpRequest.h"
#include "KyExport.h"
#include "fwRefCountable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace net
{
class KY_EXPORT HttpResponse : public fwRefCountable
{
public:
	// Called once the bytes of a write have left (true) or failed (false);
	// dropped uncalled when the connection is gone.
	using CompletionCallback = std::move_only_function<void(bool)>;

	explicit HttpResponse(fwRefContainer<HttpRequest> request);
	~HttpResponse() override;

	// Writes the head once; later calls do nothing. How `headers` and the
	// response's own list make up the head is the protocol's (see each writer).
	virtual void WriteHead(int statusCode, std::string_view statusMessage, const HeaderMap& headers) = 0;

	// Finishes the response on the wire. Overrides call this base first.
	virtual void End();

	// Chooses the body framing from the length of the first data write.
	virtual void BeforeWriteHead(size_t length);

	virtual void WriteOut(std::string&& data, CompletionCallback&& onComplete);
	virtual void WriteOut(const std::string& data, CompletionCallback&& onComplete);
	virtual void WriteOut(std::vector<uint8_t>&& data, CompletionCallback&& onComplete);
	virtual void WriteOut(std::unique_ptr<char[]> data, size_t length, CompletionCallback&& onComplete) = 0;
	virtual void WriteOut(const std::vector<uint8_t>& data, CompletionCallback&& onComplete) = 0;

	// Whether WriteFile sends the body's bytes from a file without copying
	// them through user space: only once the head is out with a length, on
	// a stream that can (plain HTTP/1.1). The base never can.
	virtual bool CanWriteFile() { return false; }

	// Body bytes from an open file, in order with the other writes; the
	// descriptor must stay open until the completion runs. Only after
	// CanWriteFile said yes; the base fails the write.
	virtual void WriteFile(int descriptor, uint64_t offset, uint64_t length, CompletionCallback&& onComplete);

	virtual void CloseConnection() = 0;
	virtual void SetConnectionTimeout(uint64_t milliseconds) = 0;

	const fwRefContainer<HttpRequest>& GetRequest() const { return m_request; }

	std::string_view GetHeader(std::string_view name, std::string_view defaultValue = {}) const;
	void SetHeader(const HeaderString& name, const char* value);
	void SetHeader(const HeaderString& name, const std::string& value);
	void SetHeader(const HeaderString& name, const HeaderString& value);
	void SetHeader(const HeaderString& name, const std::vector<std::string>& values);
	void SetHeader(const HeaderString& name, const std::vector<HeaderString>& values);
	void RemoveHeader(std::string_view name);

	int GetStatusCode() const { return m_statusCode; }
	void SetStatusCode(int statusCode) { m_statusCode = statusCode; }

	bool HasSentHeaders() const { return m_headSent.load(); }
	bool HasEnded() const { return m_ended.load(); }

	void WriteHead(int statusCode);
	void WriteHead(int statusCode, std::string_view statusMessage);
	void WriteHead(int statusCode, const HeaderMap& headers);

	void Write(const std::string& data, CompletionCallback&& onComplete = {});
	void Write(std::string&& data, CompletionCallback&& onComplete = {});
	void Write(std::unique_ptr<char[]> data, size_t length, CompletionCallback&& onComplete = {});

	// Writes the data as the body's last bytes and ends the response. A
	// protocol that can send a whole answer at once overrides both.
	virtual void End(const std::string& data);
	virtual void End(std::string&& data);

protected:
	// The reason phrase of a status code, or empty for a code without one.
	static std::string_view GetStatusMessage(int statusCode);

	fwRefContainer<HttpRequest> m_request;
	int m_statusCode = 200;
	std::atomic<bool> m_ended{false};
	std::atomic<bool> m_headSent{false};
	std::atomic<bool> m_closeAfterEnd{false};
	HeaderMap m_headers;
};
}
