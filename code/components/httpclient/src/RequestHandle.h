#pragma once

// The request handle given to callers. Submit and Cancel decide, by one
// compare-and-exchange on the transfer's phase, who owns the easy handle:
// a Cancel that wins over Submit cleans the transfer up on the calling
// thread, which still owns it; after Submit every change goes through the
// loop thread as a posted work item.

#include "CurlData.h"
#include "HttpClient.h"

#include <memory>

class HttpRequestHandleImpl final : public ManualHttpRequestHandle
{
public:
	explicit HttpRequestHandleImpl(std::shared_ptr<CurlData> data);
	~HttpRequestHandleImpl() override;

	bool IsFinished() override;
	void SetWeight(int weight) override;
	void Cancel() override;
	std::string ReadRawBody() override;

	void Submit() override;
	void SetCompletionHandler(CompletionHandler&& handler) override;

private:
	std::shared_ptr<CurlData> m_data;
	bool m_started = false;
};
