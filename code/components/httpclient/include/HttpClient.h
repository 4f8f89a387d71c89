#pragma once

// HttpClient: the server's outgoing HTTP and HTTPS requests (listing
// heartbeat, identity checks, web store, script requests). Transfers run on
// libcurl's multi interface, driven by one named event loop ("httpClient"
// unless named otherwise); every client built on the same loop name shares
// its thread.
//
// Threads: any thread may build a client, prepare, submit, re-weight and
// cancel transfers; preparation runs on the caller's thread before the
// loop sees the transfer. From Submit on, the transfer's easy handle
// belongs to the loop thread, where every callback of the transfer runs
// (progress, body chunks, completion). Callers hand results back to their
// own threads.
//
// Only http and https are spoken, also on redirects; any other scheme
// fails the request with libcurl's "unsupported protocol" error. A request
// follows at most kMaxRedirects redirections; one more fails it with
// libcurl's "too many redirects" error (code 47), so a redirect loop costs
// its target a bounded number of requests.
//
// At most kMaxHostConnections connections go to one host (name and port)
// at once; transfers beyond them wait inside the client for a connection,
// and a transfer's time-out runs while it waits. Callers that must not
// lose that time hold their transfers back themselves (ConnectionHost).

#include "KyExport.h"
#include "Registry.h"
#include "VFSDevice.h"
#include "fwEvent.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

typedef void CURL;

// Orders response header names byte-wise with ASCII letters folded to one case.
struct HttpIgnoreCaseLess
{
	bool operator()(const std::string& left, const std::string& right) const
	{
		auto fold = [](char c) {
			return static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
		};
		return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
		                                    [&](char l, char r) { return fold(l) < fold(r); });
	}
};

using HttpHeaderList = std::map<std::string, std::string>;
using HttpResponseHeaders = std::multimap<std::string, std::string, HttpIgnoreCaseLess>;

struct TransferProgress
{
	// 0 until the response announces a size.
	int64_t downloadTotal = 0;
	int64_t downloaded = 0;
};

struct HttpRequestOptions
{
	// One request header line "name: value" per entry, in key order.
	HttpHeaderList requestHeaders;
	// When set, the final response's headers are collected here.
	std::shared_ptr<HttpResponseHeaders> responseHeadersOut;
	// When set, receives the status of a transfer that ended without a
	// transport error.
	std::shared_ptr<int> responseCodeOut;
	std::function<void(const TransferProgress&)> onProgress;
	// When set, receives the body piece by piece instead of the body
	// buffer; false stops the transfer.
	std::function<bool(const std::string&)> onBodyChunk;
	// Stops a transfer when, from its first progress report, neither a
	// body byte nor a body size arrived for longer than this; 0 is off.
	std::chrono::milliseconds stallTimeout{0};
	// Stops a transfer that has not ended this long after it started
	// (libcurl's time-out error); 0 is off.
	std::chrono::milliseconds timeout{0};
	int streamWeight = 16;
	// 0 is no limit.
	uint64_t maxBodySize = 0;
	bool forceIpv4 = false;
	// Appends the body of a 400-or-above answer to the error text.
	bool keepErrorBody = false;
	bool followRedirects = true;
	// When set, the PEM file of the authorities an https server's
	// certificate is checked against, in place of the system's.
	std::string caFile;
	// Also keeps every received byte for ReadRawBody.
	bool keepRawBody = false;
};

class KY_EXPORT HttpRequestHandle
{
public:
	virtual ~HttpRequestHandle() = default;

	// True once the transfer finished or was cancelled.
	virtual bool IsFinished() = 0;

	// HTTP/2 stream weight; -1 restores the transfer's streamWeight.
	virtual void SetWeight(int weight) = 0;

	// Stops the transfer; neither the completion nor any other callback
	// runs afterwards. Safe before Submit and after the end.
	virtual void Cancel() = 0;

	// Every received byte, when keepRawBody was set.
	virtual std::string ReadRawBody() = 0;
};

class KY_EXPORT ManualHttpRequestHandle : public HttpRequestHandle
{
public:
	using CompletionHandler = std::function<void(bool ok, std::string_view data)>;

	// Hands the transfer to the loop; once.
	virtual void Submit() = 0;

	// Before Submit, on the caller's thread.
	virtual void SetCompletionHandler(CompletionHandler&& handler) = 0;
};

class HttpClientState;

class KY_EXPORT HttpClient
{
public:
	static constexpr int kMaxHostConnections = 8;
	static constexpr int kMaxRedirects = 10;

	// The host a URL's connections count against: its host name, lower
	// case, and port ("example.com:443"); empty when it is no URL.
	static std::string ConnectionHost(const std::string& url);

	// The result of the request operations: the body, or the error text.
	using ResultCallback = std::function<void(bool ok, const char* data, size_t length)>;
	// Accepted for compatibility; response headers reach callers through
	// HttpRequestOptions::responseHeadersOut.
	using ResponseHeadersCallback = std::function<void(const std::map<std::string, std::string>& headers)>;

	// An empty loop name selects "httpClient".
	explicit HttpClient(const char16_t* userAgent = u"Halvard/1", const std::string& loopName = {});
	// Stops every transfer without calling back and closes the client's
	// handles on its loop thread, waiting for that to finish.
	virtual ~HttpClient();

	HttpClient(const HttpClient&) = delete;
	HttpClient& operator=(const HttpClient&) = delete;

	// A prepared GET; the caller sets its completion handler and submits it.
	std::shared_ptr<ManualHttpRequestHandle> Get(const std::string& url, const HttpRequestOptions& options);

	std::shared_ptr<HttpRequestHandle> DoGetRequest(const std::string& url, const HttpRequestOptions& options,
	                                                ResultCallback callback);
	std::shared_ptr<HttpRequestHandle> DoGetRequest(const std::string& url, ResultCallback callback);
	std::shared_ptr<HttpRequestHandle> DoGetRequest(std::u16string_view host, uint16_t port, std::u16string_view path,
	                                                ResultCallback callback);

	std::shared_ptr<HttpRequestHandle> DoPostRequest(const std::string& url, const std::string& postData,
	                                                 const HttpRequestOptions& options, ResultCallback callback,
	                                                 ResponseHeadersCallback headersCallback = {});
	std::shared_ptr<HttpRequestHandle> DoPostRequest(const std::string& url, const std::string& postData,
	                                                 ResultCallback callback);
	std::shared_ptr<HttpRequestHandle> DoPostRequest(const std::string& url, const std::string& postData,
	                                                 const HttpHeaderList& headers, ResultCallback callback,
	                                                 ResponseHeadersCallback headersCallback = {});
	std::shared_ptr<HttpRequestHandle> DoPostRequest(const std::string& url, const HttpHeaderList& fields,
	                                                 ResultCallback callback);
	std::shared_ptr<HttpRequestHandle> DoPostRequest(std::u16string_view host, uint16_t port, std::u16string_view path,
	                                                 const std::string& postData, ResultCallback callback);
	std::shared_ptr<HttpRequestHandle> DoPostRequest(std::u16string_view host, uint16_t port, std::u16string_view path,
	                                                 const std::string& postData, const HttpHeaderList& headers,
	                                                 ResultCallback callback,
	                                                 ResponseHeadersCallback headersCallback = {});
	std::shared_ptr<HttpRequestHandle> DoPostRequest(std::u16string_view host, uint16_t port, std::u16string_view path,
	                                                 const HttpHeaderList& fields, ResultCallback callback);

	std::shared_ptr<HttpRequestHandle> DoMethodRequest(const std::string& method, const std::string& url,
	                                                   const std::string& body, const HttpRequestOptions& options,
	                                                   ResultCallback callback,
	                                                   ResponseHeadersCallback headersCallback = {});

	// Downloads into a file of a vfs device. The file is created when the
	// request is made and closed right before the callback runs, whatever
	// the outcome; on success the callback gets no data.
	std::shared_ptr<HttpRequestHandle> DoFileGetRequest(const std::string& url, fwRefContainer<vfs::Device> device,
	                                                    const std::string& filePath, const HttpRequestOptions& options,
	                                                    ResultCallback callback);
	std::shared_ptr<HttpRequestHandle> DoFileGetRequest(const std::string& url, fwRefContainer<vfs::Device> device,
	                                                    const std::string& filePath, ResultCallback callback);
	std::shared_ptr<HttpRequestHandle> DoFileGetRequest(const std::string& url, const char* devicePath,
	                                                    const std::string& filePath, ResultCallback callback);
	std::shared_ptr<HttpRequestHandle> DoFileGetRequest(std::u16string_view host, uint16_t port,
	                                                    std::u16string_view path, fwRefContainer<vfs::Device> device,
	                                                    const std::string& filePath, ResultCallback callback);
	std::shared_ptr<HttpRequestHandle> DoFileGetRequest(std::u16string_view host, uint16_t port,
	                                                    std::u16string_view path, const char* devicePath,
	                                                    const std::string& filePath, ResultCallback callback);
	// The server serves no native devices: this form fails its request.
	std::shared_ptr<HttpRequestHandle> DoFileGetRequest(std::u16string_view host, uint16_t port,
	                                                    std::u16string_view path, void* nativeDevice,
	                                                    const std::string& filePath, ResultCallback callback);

	// application/x-www-form-urlencoded: key=value pairs in key order,
	// values encoded, keys as they are.
	static std::string BuildPostString(const HttpHeaderList& fields);

	// Raised at the end of every transfer preparation; handlers may set
	// further libcurl options on the easy handle.
	fwEvent<CURL*, const std::string&> OnPrepareTransfer;

private:
	friend class HttpClientState;

	std::unique_ptr<HttpClientState> m_state;
};

DECLARE_INSTANCE_TYPE(HttpClient)
