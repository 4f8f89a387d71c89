#pragma once

// libcurl's per-transfer callbacks and the completion that turns a
// finished transfer into (ok, body or error text). All run on the loop
// thread; their user data is the transfer's heap reference.

#include "CurlData.h"

#include <curl/curl.h>

size_t OnTransferWrite(char* data, size_t size, size_t count, void* user);
size_t OnTransferHeader(char* data, size_t size, size_t count, void* user);
int OnTransferProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t);

// Calls the completion handler once: body on success, otherwise
// "%s - CURL error code %d (%s)" or "HTTP %d%s".
void RunCompletion(CurlData& data, CURLcode result);
