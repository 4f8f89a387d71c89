#include "http1/Http1Connection.h"

#include "http1/BodyFraming.h"
#include "http1/RequestTarget.h"

#include <fmt/format.h>

namespace net::http1
{
Http1Connection::Http1Connection(const HttpServer* server, fwRefContainer<TcpServerStream> stream,
                                 std::shared_ptr<HttpState> state)
    : m_server(server), m_stream(std::move(stream)), m_state(std::move(state))
{
}

void Http1Connection::Start()
{
	{
		std::lock_guard lock(m_state->mutex);
		m_state->reparse = shared_from_this();
	}
	// Close first: a multiplexer's stream hands over the bytes it already
	// read from inside SetReadCallback, and a handler may close at once.
	m_stream->SetCloseCallback([self = shared_from_this()] { self->OnClose(); });
	m_stream->SetReadCallback([this](const std::vector<uint8_t>& bytes) { OnBytes(bytes); });
}

void Http1Connection::OnBytes(const std::vector<uint8_t>& bytes)
{
	Read(bytes.data(), bytes.size());
}

void Http1Connection::Reparse()
{
	Read(nullptr, 0);
}

void Http1Connection::Read(const uint8_t* bytes, size_t length)
{
	if (m_closed)
	{
		return;
	}
	// A handler may close the stream, and the close drops the callback that
	// owns this connection, while the read step still runs.
	auto self = shared_from_this();
	m_buffer.Append(bytes, length);
	if (m_buffer.size() + m_chunkedRawBytes > kMaxBufferedBytes)
	{
		// Too much of a head, or of a body, to hold.
		Refuse(m_readState == State::Head ? Refusal::HeaderFieldsTooLarge : Refusal::ContentTooLarge);
		return;
	}

	for (bool more = true; more && !m_closed;)
	{
		switch (m_readState)
		{
			case State::Head:
				more = ReadHead();
				break;
			case State::FixedBody:
				more = ReadFixedBody();
				break;
			case State::ChunkedBody:
				more = ReadChunkedBody();
				break;
		}
	}

	// A head that has begun must end within the head deadline, however its
	// lines trickle in; a pipelined one waits without it until it is read.
	if (!m_closed && m_readState == State::Head && !m_buffer.empty() && !m_state->outstanding.load())
	{
		m_stream->StartHeadDeadline();
	}
}

void Http1Connection::OnClose()
{
	// A handler's CloseConnection may close the stream while OnBytes runs.
	m_closed = true;
	if (m_currentRequest)
	{
		fwRefContainer<HttpRequest> request = std::move(m_currentRequest);
		request->RunCancelHandler();
		request->ReleaseDataHandler();
	}
	m_currentResponse.reset();
	std::lock_guard lock(m_state->mutex);
	m_state->reparse = nullptr;
}

bool Http1Connection::HasFoldedLine(const RequestHead& head) const
{
	for (size_t i = 0; i < head.headerCount; ++i)
	{
		if (m_slots[i].name.empty())
		{
			return true;
		}
	}
	return false;
}

bool Http1Connection::ExpectsContinue(const HttpRequest& request, const BodyFraming& framing)
{
	// An HTTP/1.0 peer's expectation is ignored, as HTTP/1.1 says.
	bool hasBody = (framing.kind == BodyFraming::Kind::Length && framing.length > 0) ||
	               framing.kind == BodyFraming::Kind::Chunked;
	if (!hasBody || request.GetVersion().second < 1)
	{
		return false;
	}
	auto expect = request.GetHeaders().find(std::string_view("expect"));
	return expect != request.GetHeaders().end() && HeaderComparator::Equal(expect->second.view(), "100-continue");
}

bool Http1Connection::MayAnswerRefusal() const
{
	// While a head is read, an outstanding request is an earlier one, whose
	// answer the refusal would pass for. While a body is read, the refusal is
	// the answer of its own request, or follows that answer once it has
	// ended; a status line inside an answer that has begun would garble it.
	if (m_readState == State::Head)
	{
		return !m_state->outstanding.load();
	}
	return !m_currentResponse || !m_currentResponse->HasSentHeaders() || m_currentResponse->HasEnded();
}

void Http1Connection::Refuse(Refusal refusal)
{
	bool answer = MayAnswerRefusal();
	m_closed = true;
	if (!answer)
	{
		m_stream->Close();
		return;
	}
	// The close waits for the answer's bytes; the stream then reads and drops
	// what the peer still sends before it closes, so a peer still sending the
	// refused request reads the answer instead of a reset.
	m_stream->Write(fmt::format("HTTP/1.1 {}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", StatusLine(refusal)),
	                [stream = m_stream](bool) { stream->Close(); });
}

std::string_view Http1Connection::StatusLine(Refusal refusal)
{
	switch (refusal)
	{
		case Refusal::BadRequest:
			return "400 Bad Request";
		case Refusal::ContentTooLarge:
			return "413 Request Entity Too Large";
		case Refusal::HeaderFieldsTooLarge:
			return "431 Request Header Fields Too Large";
	}
	return "400 Bad Request";
}

bool Http1Connection::ReadHead()
{
	if (m_state->outstanding.load())
	{
		return false;
	}
	++m_parseCounter;
	if (m_buffer.empty())
	{
		m_previousLength = 0;
		return false;
	}

	RequestHead head;
	auto text = reinterpret_cast<const char*>(m_buffer.data());
	int result = ParseRequestHead(text, m_buffer.size(), m_previousLength, head, m_slots);
	if (result == kMalformed)
	{
		Refuse(Refusal::BadRequest);
		return false;
	}
	if (result == kTooManyHeaders)
	{
		Refuse(Refusal::HeaderFieldsTooLarge);
		return false;
	}
	if (result == kIncomplete)
	{
		m_previousLength = m_buffer.size();
		return false;
	}
	if (HasFoldedLine(head))
	{
		Refuse(Refusal::BadRequest);
		return false;
	}

	HeaderMap headers;
	headers.reserve(head.headerCount);
	for (size_t i = 0; i < head.headerCount; ++i)
	{
		headers.emplace(HeaderString(m_slots[i].name), HeaderString(m_slots[i].value));
	}
	BodyFraming framing = DecideBodyFraming(headers, kMaxBufferedBytes);
	if (framing.kind == BodyFraming::Kind::Refused)
	{
		Refuse(Refusal::BadRequest);
		return false;
	}
	if (framing.kind == BodyFraming::Kind::TooLarge)
	{
		Refuse(Refusal::ContentTooLarge);
		return false;
	}

	HeaderString path(head.path);
	if (auto origin = ToOriginForm(head.path))
	{
		path = HeaderString(origin->path);
		auto hosts = headers.equal_range(std::string_view("host"));
		headers.erase(hosts.first, hosts.second);
		headers.emplace(HeaderString("Host"), HeaderString(origin->authority));
	}

	m_stream->EndHeadDeadline();
	auto request = MakeRef<HttpRequest>(1, head.minorVersion, HeaderString(head.method), std::move(path),
	                                    std::move(headers), m_stream->GetPeerAddress(), m_stream->IsEncrypted());
	m_buffer.Consume(static_cast<size_t>(result));
	m_previousLength = 0;

	auto response = MakeRef<Http1Response>(m_stream, request, m_state, m_parseCounter > kRequestsBeforeClose);
	// A peer that has begun to send the body waits for nothing.
	bool awaitsContinue = ExpectsContinue(*request, framing) && m_buffer.empty();
	if (awaitsContinue)
	{
		response->AwaitContinue();
	}
	m_state->outstanding = true;
	if (m_currentRequest)
	{
		// Its body, if it had one, was delivered before this head was parsed.
		m_currentRequest->ReleaseDataHandler();
	}
	m_currentRequest = request;
	m_currentResponse = response;
	m_server->OfferRequest(request, response);
	if (awaitsContinue)
	{
		// Unless a handler answered at once: its final status is the answer.
		response->SendContinue();
	}

	switch (framing.kind)
	{
		case BodyFraming::Kind::Length:
			m_contentLength = framing.length;
			m_readState = State::FixedBody;
			// An empty body is complete with its head.
			return true;
		case BodyFraming::Kind::Chunked:
			m_decoder.Reset(true);
			m_chunkedBody.clear();
			m_chunkedRawBytes = 0;
			m_readState = State::ChunkedBody;
			break;
		default:
			break;
	}
	return !m_buffer.empty();
}

bool Http1Connection::ReadFixedBody()
{
	if (m_buffer.size() < m_contentLength)
	{
		return false;
	}
	FinishBody(m_buffer.Take(static_cast<size_t>(m_contentLength)));
	return !m_buffer.empty();
}

bool Http1Connection::ReadChunkedBody()
{
	auto result = m_decoder.Decode(m_buffer.data(), m_buffer.size(), m_chunkedBody);
	m_buffer.Consume(result.consumed);
	m_chunkedRawBytes += result.consumed;
	switch (result.status)
	{
		case ChunkedDecoder::Status::NeedMore:
			return false;
		case ChunkedDecoder::Status::Malformed:
			Refuse(Refusal::BadRequest);
			return false;
		case ChunkedDecoder::Status::Done:
			break;
	}
	m_chunkedRawBytes = 0;
	FinishBody(std::move(m_chunkedBody));
	m_chunkedBody = {};
	return !m_buffer.empty();
}

void Http1Connection::FinishBody(std::vector<uint8_t>&& body)
{
	// The request may wait in its own kept body for a later data handler.
	fwRefContainer<HttpRequest> request = m_currentRequest;
	m_currentResponse.reset();
	m_readState = State::Head;
	request->DeliverBody(std::move(body));
}
}
