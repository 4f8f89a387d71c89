#pragma once

// The per-address limit of an HTTP endpoint: a refused request is answered
// 429 and the handler does no more. Trusted proxies are never counted.

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "ProxyAddress.h"
#include "core/RateLimits.h"
#include "files/PlainTextAnswer.h"
#include "ServerInstanceBase.h"

namespace ky
{
// Any HTTP thread. True when the handler may answer.
inline bool AdmitHttpRequest(ServerInstanceBase* instance, const RateLimit& limit,
                             const fwRefContainer<net::HttpRequest>& request,
                             const fwRefContainer<net::HttpResponse>& response)
{
	const net::PeerAddress& from = request->GetRemoteAddress();
	if (IsProxyAddress(from) ||
	    LimiterOf(*instance->GetComponent<PeerAddressRateLimiterStore>(), limit)->Consume(from))
	{
		return true;
	}
	AnswerPlainText(response, 429, "Too many requests.");
	return false;
}
}
