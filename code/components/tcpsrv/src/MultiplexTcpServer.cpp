// The matcher: each connection's bytes are collected until a child's
// pattern answers Match (hand-over), every pattern answers NoMatch (close),
// or more than kMaxUndecidedBytes are held while some pattern still waits
// (close: no protocol of the server needs that much to be recognised, and an
// unbounded buffer would let any peer take memory). The patterns see every
// chunk before the bound applies: a client that sends a whole request in one
// write (head and a long body, or a pipelined burst) hands over a first read
// far larger than the bound, and it is decided by its first bytes. Bytes
// that take longer than the head deadline to decide close the connection
// too, however they trickle in.

#include "MultiplexTcpServer.h"

#include "MultiplexTcpChildServer.h"

#include "Utils.h"

#include <memory>

namespace net
{
MultiplexTcpServer::MultiplexTcpServer() = default;
MultiplexTcpServer::~MultiplexTcpServer() = default;

fwRefContainer<TcpServer> MultiplexTcpServer::CreateServer(const MultiplexPatternFunction& pattern)
{
	auto child = MakeRef<MultiplexTcpChildServer>(pattern);
	m_children.push_back(child);
	return fwRefContainer<TcpServer>(child.GetRef());
}

void MultiplexTcpServer::AttachToServer(const fwRefContainer<TcpServer>& server)
{
	fwRefContainer<MultiplexTcpServer> self(this);
	server->SetConnectionCallback([self](fwRefContainer<TcpServerStream> stream) { self->OnConnection(stream); });
}

void MultiplexTcpServer::OnConnection(const fwRefContainer<TcpServerStream>& stream)
{
	auto buffer = std::make_shared<std::vector<uint8_t>>();
	fwRefContainer<MultiplexTcpServer> self(this);
	fwRefContainer<TcpServerStream> connection(stream);

	stream->SetReadCallback([self, connection, buffer](const std::vector<uint8_t>& chunk) {
		if (chunk.empty())
		{
			return;
		}
		// From the first byte, the protocol must be decided within the head
		// deadline: a peer that trickles an undecided line is closed.
		connection->StartHeadDeadline();
		buffer->insert(buffer->end(), chunk.begin(), chunk.end());

		bool waiting = false;
		for (const auto& child : self->m_children)
		{
			switch (child->Match(*buffer))
			{
				case MultiplexPatternMatchResult::Match:
				{
					// Keep what the matcher's captures own alive past the reset.
					auto bytes = std::move(*buffer);
					fwRefContainer<TcpServerStream> matched = connection;
					fwRefContainer<MultiplexTcpChildServer> target = child;
					matched->SetReadCallback({});
					matched->EndHeadDeadline();
					target->HandOver(matched, std::move(bytes));
					return;
				}
				case MultiplexPatternMatchResult::NeedMoreData:
					waiting = true;
					break;
				case MultiplexPatternMatchResult::NoMatch:
					break;
			}
		}

		if (!waiting || buffer->size() > kMaxUndecidedBytes)
		{
			connection->Close();
		}
	});
}

MultiplexTcpBindServer::MultiplexTcpBindServer(const fwRefContainer<TcpServerFactory>& factory) : m_factory(factory)
{
}

void MultiplexTcpBindServer::Bind(const PeerAddress& address)
{
	if (m_server)
	{
		trace("MultiplexTcpServer is already bound - not binding to %s.\n", address.ToString());
		return;
	}

	m_server = m_factory->CreateServer(address);
	if (m_server)
	{
		AttachToServer(m_server);
	}
	else
	{
		trace("Could not bind MultiplexTcpServer to %s.\n", address.ToString());
	}
}
}
