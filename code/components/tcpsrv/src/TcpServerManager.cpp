/*
 * Creates TCP servers on a named loop and keeps the listening ones alive. CreateServer returns at
 * once and queues the bind and listen, so m_servers is filled on the loop thread and emptied there
 * by the destructor. The timeouts are plain integers that any thread may set or read through
 * atomic references.
 */
#include "TcpServerManager.h"

#include "LoopSync.h"
#include "UvTcpServer.h"

#include "Utils.h"

#include <atomic>
#include <vector>

namespace net
{
TcpServerManager::TcpServerManager(const std::string& loopName)
{
	m_loop = Instance<UvLoopManager>::Get()->GetOrCreate(loopName);
}

TcpServerManager::~TcpServerManager()
{
	std::vector<fwRefContainer<TcpServer>> servers;
	// Also lets every queued CreateServer task finish first.
	RunOnLoopAndWait(m_loop, [this, &servers] {
		servers.assign(m_servers.begin(), m_servers.end());
		m_servers.clear();
	});
	// Teardown runs on the destroying thread, after the loop task has ended; the local vector
	// keeps the servers alive until then. The cast relies on m_servers holding only UvTcpServer
	// objects, the kind CreateServer adds.
	for (auto& server : servers)
	{
		static_cast<UvTcpServer*>(server.GetRef())->Teardown();
	}
}

// The returned server may not be listening yet, or may fail to. The outcome arrives through
// OnListenResult on the loop thread; WaitForQueuedListens waits for it.
fwRefContainer<TcpServer> TcpServerManager::CreateServer(const PeerAddress& address)
{
	fwRefContainer<UvTcpServer> server = MakeRef<UvTcpServer>(this);

	// The manager outlives the task: its destructor waits for the accept
	// loop, which runs this task first.
	m_loop->EnqueueCallback([this, server, address] {
		auto socket = m_loop->Get()->Resource<uvw::TcpHandle>();
		if (!socket)
		{
			trace("tcpsrv failed to create server: couldn't listen\n");
			return;
		}

		// An IPv6 listener takes IPv6 peers only: IPv4 peers arriving as
		// mapped addresses would escape every rule written for IPv4.
		unsigned int flags = address.GetAddressFamily() == AF_INET6 ? UV_TCP_IPV6ONLY : 0;
		int status = uv_tcp_bind(socket->Raw(), address.GetSocketAddress(), flags);
		if (status < 0)
		{
			// An unbound socket would listen on a random port.
			trace("Listening on socket failed - libuv error %s.\n", uv_err_name(status));
			socket->Close();
			trace("tcpsrv failed to create server: couldn't listen\n");
			OnListenResult(address, status);
			return;
		}

		if (server->Listen(std::move(socket)))
		{
			AddServer(fwRefContainer<TcpServer>(server.GetRef()));
		}
		else
		{
			trace("tcpsrv failed to create server: couldn't listen\n");
		}
		OnListenResult(address, server->GetListenStatus());
	});

	return fwRefContainer<TcpServer>(server.GetRef());
}

void TcpServerManager::WaitForQueuedListens()
{
	// Tasks run in the order they were queued, so when this empty one has run, every listen queued
	// before it has too.
	RunOnLoopAndWait(m_loop, [] {});
}

void TcpServerManager::AddServer(const fwRefContainer<TcpServer>& server)
{
	m_servers.insert(server);
}

uv_loop_t* TcpServerManager::GetCurrentLoop() const
{
	auto current = Instance<UvLoopManager>::Get()->GetCurrent();
	return current ? current->GetLoop() : nullptr;
}

std::shared_ptr<uvw::Loop> TcpServerManager::GetCurrentWrapLoop() const
{
	auto current = Instance<UvLoopManager>::Get()->GetCurrent();
	return current ? current->Get() : nullptr;
}

void TcpServerManager::SetTcpConnectionTimeoutSeconds(uint16_t seconds)
{
	// The member is not atomic itself, so each access that can overlap another has to go through
	// atomic_ref.
	std::atomic_ref<uint16_t>(m_tcpConnectionTimeoutSeconds).store(seconds);
}

uint16_t TcpServerManager::ReadTcpConnectionTimeoutSeconds() const
{
	// atomic_ref needs a non-const object here; the load changes nothing.
	return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(m_tcpConnectionTimeoutSeconds)).load();
}

void TcpServerManager::SetTcpHeadTimeoutSeconds(uint16_t seconds)
{
	std::atomic_ref<uint16_t>(m_tcpHeadTimeoutSeconds).store(seconds);
}

uint16_t TcpServerManager::ReadTcpHeadTimeoutSeconds() const
{
	return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(m_tcpHeadTimeoutSeconds)).load();
}
}
