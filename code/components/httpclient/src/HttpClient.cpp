#include "HttpClient.h"

#include "HttpClientState.h"
#include "RequestHandle.h"
#include "TransferPreparation.h"

#include "InitFunction.h"
#include "Utils.h"

HttpClient::HttpClient(const char16_t* userAgent, const std::string& loopName)
    : m_state(std::make_unique<HttpClientState>(this, ToNarrow(userAgent ? userAgent : u""), loopName))
{
}

HttpClient::~HttpClient()
{
	m_state->ShutDown();
}

std::shared_ptr<ManualHttpRequestHandle> HttpClient::Get(const std::string& url, const HttpRequestOptions& options)
{
	return std::make_shared<HttpRequestHandleImpl>(PrepareTransfer(m_state.get(), url, options));
}

namespace
{
// The default client, shared by every component that builds none of its
// own. Never destroyed: its loop runs for the life of the process.
InitFunction g_defaultClient([] { Instance<HttpClient>::Set(new HttpClient()); });
}
