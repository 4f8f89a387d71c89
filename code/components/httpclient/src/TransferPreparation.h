#pragma once

#include "CurlData.h"
#include "HttpClient.h"

#include <memory>
#include <string>

class HttpClientState;

// Makes the easy handle and the transfer state for `url` with `options`,
// sets the libcurl options and raises OnPrepareTransfer, on the caller's
// thread. Between this and Submit a request operation may fill the request
// body, set a custom method, replace the body sink, set the pre-completion
// step and set the completion handler.
std::shared_ptr<CurlData> PrepareTransfer(HttpClientState* state, const std::string& url,
                                          const HttpRequestOptions& options);

// Points CURLOPT_POSTFIELDS at the transfer's request body, with its
// length, so bodies with zero bytes go out whole.
void SetRequestBody(CurlData& data, std::string body);
