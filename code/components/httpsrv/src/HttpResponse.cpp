#include "HttpResponse.h"

#include <cstring>

namespace net
{
HttpResponse::HttpResponse(fwRefContainer<HttpRequest> request) : m_request(std::move(request)) {}

HttpResponse::~HttpResponse() = default;

void HttpResponse::End()
{
	m_request->ClearCancelHandler();
}

void HttpResponse::BeforeWriteHead(size_t) {}

void HttpResponse::WriteOut(std::string&& data, CompletionCallback&& onComplete)
{
	WriteOut(static_cast<const std::string&>(data), std::move(onComplete));
}

void HttpResponse::WriteOut(const std::string& data, CompletionCallback&& onComplete)
{
	WriteOut(std::vector<uint8_t>(data.begin(), data.end()), std::move(onComplete));
}

void HttpResponse::WriteOut(std::vector<uint8_t>&& data, CompletionCallback&& onComplete)
{
	WriteOut(static_cast<const std::vector<uint8_t>&>(data), std::move(onComplete));
}

std::string_view HttpResponse::GetHeader(std::string_view name, std::string_view defaultValue) const
{
	auto it = m_headers.find(name);
	return it != m_headers.end() ? it->second.view() : defaultValue;
}

void HttpResponse::SetHeader(const HeaderString& name, const char* value)
{
	ReplaceHeader(m_headers, name, value);
}

void HttpResponse::SetHeader(const HeaderString& name, const std::string& value)
{
	ReplaceHeader(m_headers, name, value);
}

void HttpResponse::SetHeader(const HeaderString& name, const HeaderString& value)
{
	ReplaceHeader(m_headers, name, value);
}

void HttpResponse::SetHeader(const HeaderString& name, const std::vector<std::string>& values)
{
	EraseHeader(m_headers, name.view());
	for (const auto& value : values)
	{
		m_headers.emplace(name, HeaderString(value));
	}
}

void HttpResponse::SetHeader(const HeaderString& name, const std::vector<HeaderString>& values)
{
	EraseHeader(m_headers, name.view());
	for (const auto& value : values)
	{
		m_headers.emplace(name, value);
	}
}

void HttpResponse::RemoveHeader(std::string_view name)
{
	EraseHeader(m_headers, name);
}

void HttpResponse::WriteHead(int statusCode)
{
	WriteHead(statusCode, std::string_view{});
}

void HttpResponse::WriteHead(int statusCode, std::string_view statusMessage)
{
	WriteHead(statusCode, statusMessage, HeaderMap{});
}

void HttpResponse::WriteHead(int statusCode, const HeaderMap& headers)
{
	WriteHead(statusCode, std::string_view{}, headers);
}

void HttpResponse::Write(const std::string& data, CompletionCallback&& onComplete)
{
	BeforeWriteHead(data.size());
	if (!HasSentHeaders())
	{
		WriteHead(m_statusCode);
	}
	WriteOut(data, std::move(onComplete));
}

void HttpResponse::Write(std::string&& data, CompletionCallback&& onComplete)
{
	BeforeWriteHead(data.size());
	if (!HasSentHeaders())
	{
		WriteHead(m_statusCode);
	}
	WriteOut(std::move(data), std::move(onComplete));
}

void HttpResponse::Write(std::unique_ptr<char[]> data, size_t length, CompletionCallback&& onComplete)
{
	BeforeWriteHead(length);
	if (!HasSentHeaders())
	{
		WriteHead(m_statusCode);
	}
	WriteOut(std::move(data), length, std::move(onComplete));
}

void HttpResponse::End(const std::string& data)
{
	BeforeWriteHead(data.size());
	if (!HasSentHeaders())
	{
		WriteHead(m_statusCode);
	}
	WriteOut(data, CompletionCallback{});
	End();
}

void HttpResponse::End(std::string&& data)
{
	BeforeWriteHead(data.size());
	if (!HasSentHeaders())
	{
		WriteHead(m_statusCode);
	}
	WriteOut(std::move(data), CompletionCallback{});
	End();
}

void HttpResponse::WriteFile(int, uint64_t, uint64_t, CompletionCallback&& onComplete)
{
	if (onComplete)
	{
		onComplete(false);
	}
}
}
