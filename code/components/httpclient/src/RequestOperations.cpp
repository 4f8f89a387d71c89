// The request operations: prepare, adjust the transfer, attach the
// caller's callback, submit, return the handle.

#include "HttpClient.h"

#include "HttpClientState.h"
#include "RequestHandle.h"
#include "TransferPreparation.h"

#include "Utils.h"
#include "VFSManager.h"
#include "console/IgnoreCase.h"

#include <fmt/format.h>

#include <algorithm>

namespace
{
std::string MakeUrl(std::u16string_view host, uint16_t port, std::u16string_view path)
{
	return fmt::format("http://{}:{}{}", ToNarrow(host), port, ToNarrow(path));
}

// The last step of each operation that takes a callback. The handler passes the text on as pointer
// and length, so a body with zero bytes arrives whole. The pointer is good only during the call,
// since an error text is a temporary; a callback that wants to keep the text must copy it.
std::shared_ptr<HttpRequestHandle> Submit(const std::shared_ptr<CurlData>& data, HttpClient::ResultCallback callback)
{
	auto handle = std::make_shared<HttpRequestHandleImpl>(data);
	handle->SetCompletionHandler([callback = std::move(callback)](bool ok, std::string_view text) {
		// An empty callback is accepted: the transfer still runs and its result is dropped.
		if (callback)
		{
			callback(ok, text.data(), text.size());
		}
	});
	// The handler has to be in place by now, as the loop thread may finish the transfer before
	// this call returns. The same goes for every option, body and sink set on the transfer.
	handle->Submit();
	return handle;
}
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoGetRequest(const std::string& url, const HttpRequestOptions& options,
                                                            ResultCallback callback)
{
	return Submit(PrepareTransfer(m_state.get(), url, options), std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoGetRequest(const std::string& url, ResultCallback callback)
{
	return DoGetRequest(url, HttpRequestOptions{}, std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoGetRequest(std::u16string_view host, uint16_t port,
                                                            std::u16string_view path, ResultCallback callback)
{
	return DoGetRequest(MakeUrl(host, port, path), std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoPostRequest(const std::string& url, const std::string& postData,
                                                             const HttpRequestOptions& options,
                                                             ResultCallback callback, ResponseHeadersCallback)
{
	auto data = PrepareTransfer(m_state.get(), url, options);
	// No method is set here: giving libcurl post fields is what makes the request a POST. Unless
	// the caller's headers name a Content-Type, libcurl sends its own default, the one for
	// URL-encoded forms.
	SetRequestBody(*data, postData);
	return Submit(data, std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoPostRequest(const std::string& url, const std::string& postData,
                                                             ResultCallback callback)
{
	return DoPostRequest(url, postData, HttpRequestOptions{}, std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoPostRequest(const std::string& url, const std::string& postData,
                                                             const HttpHeaderList& headers, ResultCallback callback,
                                                             ResponseHeadersCallback headersCallback)
{
	HttpRequestOptions options;
	// The headers are the one thing that differs from default options, so limits, redirects and
	// the rest behave as in the overload without headers.
	options.requestHeaders = headers;
	return DoPostRequest(url, postData, options, std::move(callback), std::move(headersCallback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoPostRequest(const std::string& url, const HttpHeaderList& fields,
                                                             ResultCallback callback)
{
	// The fields become one string such as a=1+2&b=x%26y, which fits libcurl's default content
	// type, so no header is added.
	return DoPostRequest(url, BuildPostString(fields), std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoPostRequest(std::u16string_view host, uint16_t port,
                                                             std::u16string_view path, const std::string& postData,
                                                             ResultCallback callback)
{
	// The empty header list picks the overload that takes headers; it adds none, so libcurl's
	// default content type applies here too.
	return DoPostRequest(MakeUrl(host, port, path), postData, HttpHeaderList{}, std::move(callback), {});
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoPostRequest(std::u16string_view host, uint16_t port,
                                                             std::u16string_view path, const std::string& postData,
                                                             const HttpHeaderList& headers, ResultCallback callback,
                                                             ResponseHeadersCallback headersCallback)
{
	return DoPostRequest(MakeUrl(host, port, path), postData, headers, std::move(callback),
	                     std::move(headersCallback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoPostRequest(std::u16string_view host, uint16_t port,
                                                             std::u16string_view path, const HttpHeaderList& fields,
                                                             ResultCallback callback)
{
	return DoPostRequest(host, port, path, BuildPostString(fields), std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoMethodRequest(const std::string& method, const std::string& url,
                                                               const std::string& body,
                                                               const HttpRequestOptions& options,
                                                               ResultCallback callback, ResponseHeadersCallback)
{
	auto data = PrepareTransfer(m_state.get(), url, options);
	// An empty body is not set at all. Setting it would turn the request into a POST inside
	// libcurl and send a Content-Length of 0 with, for example, a plain DELETE.
	if (!body.empty())
	{
		SetRequestBody(*data, body);
	}
	// This replaces only the method word that is sent. How libcurl runs the transfer still follows
	// from the options around it: post fields send a body, and without them it acts as for a GET.
	curl_easy_setopt(data->easy, CURLOPT_CUSTOMREQUEST, method.c_str());
	// A HEAD answer has no body, whatever its Content-Length says: without
	// this libcurl would wait for one.
	if (EqualsIgnoreCase(method, "HEAD"))
	{
		// The word sent stays the one given above, so "head" goes out in lower case.
		curl_easy_setopt(data->easy, CURLOPT_NOBODY, 1L);
	}
	return Submit(data, std::move(callback));
}

// The body goes to the file instead of memory, so a successful download reports an empty text. The
// file is created before anything is sent, and whatever the server answers is written to it, the
// body of a 404 included.
std::shared_ptr<HttpRequestHandle> HttpClient::DoFileGetRequest(const std::string& url,
                                                                fwRefContainer<vfs::Device> device,
                                                                const std::string& filePath,
                                                                const HttpRequestOptions& options,
                                                                ResultCallback callback)
{
	auto data = PrepareTransfer(m_state.get(), url, options);
	vfs::Device::THandle file = device ? device->Create(filePath) : vfs::Device::InvalidHandle;
	if (file == vfs::Device::InvalidHandle)
	{
		// Nothing may be written to an invalid handle: the request fails
		// without a transfer, through the same callback.
		data->failure = device ? fmt::format("Could not create {} for the download", filePath)
		                       : fmt::format("No device serves {} for the download", filePath);
		return Submit(data, std::move(callback));
	}
	// This replaces the sink that fills data->body. A device that writes fewer bytes than it was
	// given makes libcurl stop the transfer with a write error. Both lambdas hold a reference to
	// the device, which keeps it alive as long as they exist.
	data->bodySink = [device, file](const char* bytes, size_t length) { return device->Write(file, bytes, length); };
	// Discard runs this step as well, so a cancelled download closes its file too.
	data->preCompletion = [device, file] { device->Close(file); };
	auto handle = Submit(data, std::move(callback));
	return handle;
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoFileGetRequest(const std::string& url,
                                                                fwRefContainer<vfs::Device> device,
                                                                const std::string& filePath, ResultCallback callback)
{
	return DoFileGetRequest(url, std::move(device), filePath, HttpRequestOptions{}, std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoFileGetRequest(const std::string& url, const char* devicePath,
                                                                const std::string& filePath, ResultCallback callback)
{
	// If the lookup gives no device, the first overload turns that into a failed request that
	// still reaches the callback.
	return DoFileGetRequest(url, vfs::GetDevice(devicePath), filePath, std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoFileGetRequest(std::u16string_view host, uint16_t port,
                                                                std::u16string_view path,
                                                                fwRefContainer<vfs::Device> device,
                                                                const std::string& filePath, ResultCallback callback)
{
	return DoFileGetRequest(MakeUrl(host, port, path), std::move(device), filePath, std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoFileGetRequest(std::u16string_view host, uint16_t port,
                                                                std::u16string_view path, const char* devicePath,
                                                                const std::string& filePath, ResultCallback callback)
{
	return DoFileGetRequest(host, port, path, vfs::GetDevice(devicePath), filePath, std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpClient::DoFileGetRequest(std::u16string_view host, uint16_t port,
                                                                std::u16string_view path, void*,
                                                                const std::string& filePath, ResultCallback callback)
{
	// The pointer is not used. The empty device leads to the "No device serves" failure, reported
	// through the callback without a transfer.
	return DoFileGetRequest(host, port, path, fwRefContainer<vfs::Device>(), filePath, std::move(callback));
}
