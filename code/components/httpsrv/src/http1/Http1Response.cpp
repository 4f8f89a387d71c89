#include "http1/Http1Response.h"

#include "ThreadBlockCache.h"
#include "http1/BodyFraming.h"
#include "http1/Http1Connection.h"
#include "http1/HttpDate.h"
#include "http1/ScratchString.h"

#include "console/Console.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

namespace net
{
namespace
{
// Requests whose Host contains this domain are answered with Content-Length
// framing; empty, as here, turns the rule off.
constexpr std::string_view kContentLengthHostDomain = "";

bool IsKeepAlive(std::string_view requestValue)
{
	constexpr std::string_view keepAlive = "keep-alive";
	return requestValue.size() <= keepAlive.size() &&
	       HeaderComparator::Equal(requestValue, keepAlive.substr(0, requestValue.size()));
}

bool ForbidsBody(int statusCode)
{
	return (statusCode >= 100 && statusCode < 200) || statusCode == 204 || statusCode == 304;
}

// A body write up to this length is copied once into a write with its
// framing; a larger one goes out as it is, between its framing lines.
constexpr size_t kFramedCopyLimit = 16 * 1024;

// A chunk's size line: the length in lowercase hexadecimal without leading
// zeros, then CRLF.
constexpr size_t kChunkSizeLineCapacity = 2 * sizeof(size_t) + 2;

size_t FormatChunkSizeLine(size_t length, char (&line)[kChunkSizeLineCapacity])
{
	char* end = std::to_chars(line, line + kChunkSizeLineCapacity - 2, length, 16).ptr;
	end[0] = '\r';
	end[1] = '\n';
	return static_cast<size_t>(end + 2 - line);
}
}

Http1Response::Http1Response(fwRefContainer<TcpServerStream> stream, fwRefContainer<HttpRequest> request,
                             std::shared_ptr<http1::HttpState> state, bool closeRequested)
    : HttpResponse(std::move(request)), m_stream(std::move(stream)), m_state(std::move(state)),
      m_closeRequested(closeRequested)
{
}

Http1Response::~Http1Response() = default;

void* Http1Response::operator new(size_t size)
{
	return ThreadBlockCache<sizeof(Http1Response)>::Allocate(size);
}

void Http1Response::operator delete(void* block, size_t size)
{
	ThreadBlockCache<sizeof(Http1Response)>::Free(block, size);
}

void Http1Response::BeforeWriteHead(size_t length)
{
	if (m_framingDecided)
	{
		return;
	}
	m_framingDecided = true;
	m_framingLength = length;

	auto [major, minor] = m_request->GetVersion();
	bool contentLength = (major == 1 && minor == 0) ||
	                     GetHeader("transfer-encoding").find("identity") != std::string_view::npos;
	if (!kContentLengthHostDomain.empty() &&
	    m_request->GetHeader("host").view().find(kContentLengthHostDomain) != std::string_view::npos)
	{
		contentLength = true;
	}
	m_chunked = !contentLength;
	ApplyFraming(m_headers);
}

void Http1Response::KnowWholeBody()
{
	if (!m_framingDecided)
	{
		m_wholeBodyKnown = true;
	}
}

void Http1Response::ApplyFraming(HeaderMap& headers)
{
	if (m_chunked)
	{
		EraseHeader(headers, "content-length");
		ReplaceHeader(headers, "Transfer-Encoding", "chunked");
		return;
	}
	EraseHeader(headers, "transfer-encoding");
	// The first write's length is the body's only when that write ends the
	// answer: a length taken from a first piece would have the rest read as
	// the connection's next answer.
	m_untilClose = false;
	m_declaredLength.reset();
	if (headers.find(std::string_view("content-length")) != headers.end())
	{
		http1::BodyFraming given = http1::DecideBodyFraming(headers, UINT64_MAX);
		if (given.kind == http1::BodyFraming::Kind::Length)
		{
			m_declaredLength = given.length;
			return;
		}
		EraseHeader(headers, "content-length");
	}
	if (m_wholeBodyKnown)
	{
		headers.emplace("Content-Length", HeaderString(fmt::format_int(m_framingLength).c_str()));
		m_declaredLength = m_framingLength;
		return;
	}
	m_untilClose = true;
}

void Http1Response::ApplyBodyless(HeaderMap& headers, int statusCode) const
{
	if (m_request->GetMethod() == "HEAD" && !ForbidsBody(statusCode))
	{
		// A HEAD answer carries the framing the GET would have had.
		return;
	}
	EraseHeader(headers, "transfer-encoding");
	EraseHeader(headers, "content-length");
}

std::unique_lock<std::mutex> Http1Response::LockHead()
{
	return m_continue.load() == Continue::None ? std::unique_lock<std::mutex>()
	                                           : std::unique_lock<std::mutex>(m_headMutex);
}

void Http1Response::SendContinue()
{
	std::lock_guard lock(m_headMutex);
	if (m_continue.load() != Continue::Awaited || m_headSent.load() || m_endCalled.load())
	{
		return;
	}
	m_continue = Continue::Sent;
	m_stream->Write(std::string("HTTP/1.1 100 Continue\r\n\r\n"), {});
}

void Http1Response::WriteHead(int statusCode, std::string_view statusMessage, const HeaderMap& headers)
{
	http1::ScratchString scratch;
	{
		auto lock = LockHead();
		if (m_headSent.load())
		{
			return;
		}
		ComposeHead(statusCode, statusMessage, headers, *scratch);
		// Claimed before the write: an interim answer decided later sees it.
		m_headSent = true;
	}
	m_stream->Write(static_cast<const std::string&>(*scratch), {});
}

void Http1Response::ComposeHead(int statusCode, std::string_view statusMessage, const HeaderMap& headers,
                                std::string& out)
{
	BeforeWriteHead(0);

	m_bodyless = ForbidsBody(statusCode) || m_request->GetMethod() == "HEAD";

	// The given list replaces the response's own; the framing chosen for
	// the body goes into whichever list is sent.
	HeaderMap given;
	const HeaderMap* set = &m_headers;
	if (!headers.empty())
	{
		given = headers;
		ApplyFraming(given);
		set = &given;
	}
	if (m_bodyless)
	{
		if (set == &m_headers)
		{
			given = m_headers;
			set = &given;
		}
		ApplyBodyless(given, statusCode);
	}

	auto code = fmt::format_int(statusCode);
	std::string_view reason = statusMessage.empty() ? GetStatusMessage(statusCode) : statusMessage;
	bool writeDate = set->find(std::string_view("date")) == set->end();
	std::string_view date = writeDate ? http1::CurrentHttpDate() : std::string_view{};
	std::string_view connection = "Connection: keep-alive\r\n";
	const HeaderMap& requestHeaders = m_request->GetHeaders();
	auto requested = requestHeaders.find(std::string_view("connection"));
	if ((requested != requestHeaders.end() && !IsKeepAlive(requested->second.view())) || m_closeRequested ||
	    (m_untilClose && !m_bodyless) || m_continue.load() == Continue::Awaited)
	{
		connection = "Connection: close\r\n";
		m_closeAfterEnd = true;
	}

	// Measured first and then copied in: the head is built without a growth
	// or a check per piece.
	constexpr std::string_view kStatusStart = "HTTP/1.1 ", kDateStart = "Date: ", kSeparator = ": ", kLineEnd = "\r\n";
	size_t length = kStatusStart.size() + code.size() + 1 + reason.size() + kLineEnd.size() + connection.size() +
	                kLineEnd.size();
	if (writeDate)
	{
		length += kDateStart.size() + date.size() + kLineEnd.size();
	}
	for (const auto& [name, value] : *set)
	{
		length += name.size() + kSeparator.size() + value.size() + kLineEnd.size();
	}

	size_t start = out.size();
	out.resize(start + length);
	char* cursor = out.data() + start;
	auto put = [&cursor](std::string_view piece) {
		if (!piece.empty())
		{
			std::memcpy(cursor, piece.data(), piece.size());
			cursor += piece.size();
		}
	};
	put(kStatusStart);
	put({code.data(), code.size()});
	*cursor++ = ' ';
	put(reason);
	put(kLineEnd);
	if (writeDate)
	{
		put(kDateStart);
		put(date);
		put(kLineEnd);
	}
	put(connection);
	for (const auto& [name, value] : *set)
	{
		put(name.view());
		put(kSeparator);
		put(value.view());
		put(kLineEnd);
	}
	put(kLineEnd);
}

void Http1Response::ComposeChunk(const void* data, size_t length, std::string& out)
{
	if (m_bodyless || length == 0)
	{
		return;
	}
	if (!m_chunked)
	{
		out.append(static_cast<const char*>(data), FitToDeclaredLength(length));
		return;
	}
	char sizeLine[kChunkSizeLineCapacity];
	size_t sizeLength = FormatChunkSizeLine(length, sizeLine);
	size_t start = out.size();
	out.resize(start + sizeLength + length + 2);
	char* cursor = out.data() + start;
	std::memcpy(cursor, sizeLine, sizeLength);
	std::memcpy(cursor + sizeLength, data, length);
	std::memcpy(cursor + sizeLength + length, "\r\n", 2);
}

uint64_t Http1Response::FitToDeclaredLength(uint64_t length)
{
	if (!m_declaredLength)
	{
		return length;
	}
	uint64_t fits = std::min(length, *m_declaredLength - m_bodyBytes);
	m_bodyBytes += fits;
	if (fits < length && !std::exchange(m_bodyCut, true))
	{
		console::PrintWarning("http", "The answer to %s %s declared a body of %d bytes and its handler wrote more: the "
		                              "rest is dropped and the connection closed after the answer.\n",
		                      m_request->GetMethod().view(), m_request->GetPath().view(), *m_declaredLength);
	}
	return fits;
}

void Http1Response::CloseIfBodyMisfits()
{
	if (!m_declaredLength || m_bodyless)
	{
		return;
	}
	if (m_bodyBytes < *m_declaredLength)
	{
		console::PrintWarning("http", "The answer to %s %s declared a body of %d bytes and its handler ended it after "
		                              "%d: the connection is closed after the answer.\n",
		                      m_request->GetMethod().view(), m_request->GetPath().view(), *m_declaredLength,
		                      m_bodyBytes);
	}
	if (m_bodyCut || m_bodyBytes < *m_declaredLength)
	{
		m_closeAfterEnd = true;
	}
}

std::optional<size_t> Http1Response::BeginChunk(const void* data, size_t length, CompletionCallback& onComplete)
{
	// Bytes after the end would be read as the start of the next answer on
	// this connection.
	if (m_endCalled.load())
	{
		if (onComplete)
		{
			onComplete(false);
		}
		return std::nullopt;
	}
	if (m_bodyless)
	{
		if (onComplete)
		{
			onComplete(true);
		}
		return std::nullopt;
	}
	if (!m_chunked)
	{
		size_t fits = FitToDeclaredLength(length);
		if (fits == 0 && length > 0)
		{
			if (onComplete)
			{
				onComplete(false);
			}
			return std::nullopt;
		}
		return fits;
	}
	if (length == 0)
	{
		return std::nullopt;
	}
	// A small chunk is copied once and leaves with its framing in one write
	// (one system call); a large one goes out as it is, between its lines.
	if (length <= kFramedCopyLimit)
	{
		http1::ScratchString scratch;
		ComposeChunk(data, length, *scratch);
		m_stream->Write(static_cast<const std::string&>(*scratch), std::move(onComplete));
		return std::nullopt;
	}
	char sizeLine[kChunkSizeLineCapacity];
	size_t sizeLength = FormatChunkSizeLine(length, sizeLine);
	m_stream->Write(std::string(sizeLine, sizeLength), {});
	return length;
}

void Http1Response::EndChunk()
{
	if (m_chunked)
	{
		m_stream->Write(std::string("\r\n"), {});
	}
}

void Http1Response::WriteOut(std::string&& data, CompletionCallback&& onComplete)
{
	if (auto length = BeginChunk(data.data(), data.size(), onComplete))
	{
		data.resize(*length);
		m_stream->Write(std::move(data), std::move(onComplete));
		EndChunk();
	}
}

void Http1Response::WriteOut(const std::string& data, CompletionCallback&& onComplete)
{
	if (auto length = BeginChunk(data.data(), data.size(), onComplete))
	{
		if (*length < data.size())
		{
			m_stream->Write(data.substr(0, *length), std::move(onComplete));
		}
		else
		{
			m_stream->Write(data, std::move(onComplete));
		}
		EndChunk();
	}
}

void Http1Response::WriteOut(std::vector<uint8_t>&& data, CompletionCallback&& onComplete)
{
	if (auto length = BeginChunk(data.data(), data.size(), onComplete))
	{
		data.resize(*length);
		m_stream->Write(std::move(data), std::move(onComplete));
		EndChunk();
	}
}

void Http1Response::WriteOut(std::unique_ptr<char[]> data, size_t length, CompletionCallback&& onComplete)
{
	if (auto fits = BeginChunk(data.get(), length, onComplete))
	{
		m_stream->Write(std::move(data), *fits, std::move(onComplete));
		EndChunk();
	}
}

void Http1Response::WriteOut(const std::vector<uint8_t>& data, CompletionCallback&& onComplete)
{
	if (auto length = BeginChunk(data.data(), data.size(), onComplete))
	{
		if (*length < data.size())
		{
			m_stream->Write(std::vector<uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(*length)),
			                std::move(onComplete));
		}
		else
		{
			m_stream->Write(data, std::move(onComplete));
		}
		EndChunk();
	}
}

void Http1Response::End()
{
	if (m_endCalled.exchange(true))
	{
		return;
	}
	WriteLast((m_chunked && !m_bodyless) ? std::string("0\r\n\r\n") : std::string());
}

void Http1Response::End(const std::string& data)
{
	KnowWholeBody();
	if (!EndInOneWrite(data))
	{
		HttpResponse::End(data);
	}
}

void Http1Response::End(std::string&& data)
{
	KnowWholeBody();
	if (!EndInOneWrite(data))
	{
		HttpResponse::End(std::move(data));
	}
}

bool Http1Response::EndInOneWrite(const std::string& data)
{
	BeforeWriteHead(data.size());
	http1::ScratchString scratch;
	std::string& answer = *scratch;
	{
		auto lock = LockHead();
		// A head already out, a large body (not copied again) or an answer
		// already ended take the steps one by one.
		if (m_headSent.load() || data.size() > kFramedCopyLimit || m_endCalled.exchange(true))
		{
			return false;
		}
		ComposeHead(m_statusCode, {}, {}, answer);
		m_headSent = true;
	}
	ComposeChunk(data.data(), data.size(), answer);
	if (m_chunked && !m_bodyless)
	{
		answer.append("0\r\n\r\n");
	}
	WriteLast(answer);
	return true;
}

void Http1Response::WriteLast(const std::string& last)
{
	CloseIfBodyMisfits();
	HttpResponse::End();
	// Read by the handler chain (a handler that ended the answer is the
	// last asked) and by handlers deciding whether they still may answer.
	m_ended = true;

	if (m_closeAfterEnd.load())
	{
		// The close waits for every byte written before it. The connection
		// stays outstanding: a client that reads "Connection: close" drops
		// any answer after this one, so no later pipelined request is parsed.
		m_stream->Write(last, [self = fwRefContainer<Http1Response>(this)](bool) { self->CloseAfterEnd(); });
		return;
	}
	// The next pipelined request is read once this answer has left for the
	// socket: a peer that reads nothing then holds one answer, not one per
	// request it sent.
	m_stream->Write(last, [self = fwRefContainer<Http1Response>(this)](bool written) {
		if (written)
		{
			self->ReadNextRequest();
		}
	});
}

void Http1Response::CloseAfterEnd()
{
	// A client that asked for the close sends no further request; when its
	// own was read whole and nothing came after it, there is nothing to drain.
	bool clientAsked = !IsKeepAlive(m_request->GetHeader("connection", "keep-alive").view());
	std::shared_ptr<http1::Http1Connection> connection;
	{
		std::lock_guard lock(m_state->mutex);
		connection = m_state->reparse;
	}
	if (clientAsked && connection && !connection->HasUnreadInput())
	{
		m_stream->CloseWithNothingMoreToRead();
		return;
	}
	m_stream->Close();
}

void Http1Response::ReadNextRequest()
{
	if (!m_state->outstanding.exchange(false))
	{
		return;
	}
	std::shared_ptr<http1::Http1Connection> connection;
	{
		std::lock_guard lock(m_state->mutex);
		connection = m_state->reparse;
	}
	// Queued, not run here: the completion may run inside the read step.
	if (connection)
	{
		m_stream->ScheduleCallback([connection = std::move(connection)] { connection->Reparse(); }, false);
	}
}

bool Http1Response::CanWriteFile()
{
	// Chunks would need framing around the file's bytes.
	return m_headSent.load() && !m_chunked && !m_bodyless && m_stream->CanSendFile();
}

void Http1Response::WriteFile(int descriptor, uint64_t offset, uint64_t length, CompletionCallback&& onComplete)
{
	if (m_endCalled.load())
	{
		if (onComplete)
		{
			onComplete(false);
		}
		return;
	}
	uint64_t fits = FitToDeclaredLength(length);
	if (fits == 0 && length > 0)
	{
		if (onComplete)
		{
			onComplete(false);
		}
		return;
	}
	m_stream->SendFile(descriptor, offset, fits, std::move(onComplete));
}

void Http1Response::CloseConnection()
{
	fwRefContainer<TcpServerStream> stream = m_stream;
	stream->Close();
}

void Http1Response::SetConnectionTimeout(uint64_t milliseconds)
{
	m_stream->StartConnectionTimeout(milliseconds);
}
}
