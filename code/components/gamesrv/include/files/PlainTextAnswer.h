#pragma once

// A short text answer of an HTTP endpoint (a refusal, a 404), framed like
// any other body: the status goes with the text, so the writer learns its
// length before the head leaves.

#include "HttpResponse.h"

#include <string>

namespace ky
{
inline void AnswerPlainText(const fwRefContainer<net::HttpResponse>& response, int status, std::string text)
{
	response->SetStatusCode(status);
	response->SetHeader("Content-Type", "text/plain; charset=utf-8");
	response->End(std::move(text));
}
}
