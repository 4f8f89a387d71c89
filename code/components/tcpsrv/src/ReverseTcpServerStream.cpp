#include "ReverseTcpServerStream.h"

#include "WriteCompletionGuard.h"

#include <cstring>

namespace net
{
ReverseTcpServerStream::ReverseTcpServerStream(const std::shared_ptr<uvw::TcpHandle>& connection)
	: m_connection(connection)
{
	m_wakeUp = connection->GetLoop()->Resource<uvw::AsyncHandle>();
	if (!m_wakeUp)
	{
		return;
	}
	m_selfUntilWakeUpCloses = this;
	m_wakeUp->On<uvw::AsyncEvent>([this](uvw::AsyncEvent&, uvw::AsyncHandle&) { RunPendingTasks(); });
	m_wakeUp->On<uvw::CloseEvent>([this](uvw::CloseEvent&, uvw::AsyncHandle&) {
		// Last: this may destroy the stream.
		auto self = std::move(m_selfUntilWakeUpCloses);
	});
}

ReverseTcpServerStream::~ReverseTcpServerStream() = default;

std::shared_ptr<uvw::AsyncHandle> ReverseTcpServerStream::CopyWakeUp()
{
	std::lock_guard lock(m_wakeUpMutex);
	return m_wakeUp;
}

std::shared_ptr<uvw::AsyncHandle> ReverseTcpServerStream::TakeWakeUp()
{
	std::lock_guard lock(m_wakeUpMutex);
	return std::exchange(m_wakeUp, nullptr);
}

void ReverseTcpServerStream::Post(TcpScheduledCallback&& task)
{
	auto wakeUp = CopyWakeUp();
	if (!wakeUp)
	{
		return; // closed: the task is destroyed without running
	}
	m_pending.push(std::move(task));
	wakeUp->Send();
}

void ReverseTcpServerStream::RunPendingTasks()
{
	fwRefContainer<ReverseTcpServerStream> hold(this);
	TcpScheduledCallback task;
	while (m_pending.try_pop(task))
	{
		task();
	}
}

void ReverseTcpServerStream::Write(const std::vector<uint8_t>& data, TcpWriteCompletion&& onComplete)
{
	// The guard reports false wherever the write is dropped: no connection,
	// a closed stream, or a task destroyed without running.
	auto guard = std::make_shared<WriteCompletionGuard>(std::move(onComplete));
	auto connection = m_connection.lock();
	if (!connection)
	{
		return;
	}
	Post([connection, bytes = data, guard]() mutable {
		std::unique_ptr<char[]> buffer(new char[bytes.size()]);
		std::memcpy(buffer.get(), bytes.data(), bytes.size());
		// Each completion reports its own write, once its bytes went out.
		connection->Write(std::move(buffer), static_cast<unsigned int>(bytes.size()),
		                  [guard](int status) { guard->Complete(status == 0); });
	});
}

void ReverseTcpServerStream::Close()
{
	auto connection = m_connection.lock();
	auto wakeUp = CopyWakeUp();
	if (!connection || !wakeUp)
	{
		return;
	}
	fwRefContainer<ReverseTcpServerStream> self(this);
	Post([self, connection]() {
		connection->Once<uvw::ShutdownEvent>([](uvw::ShutdownEvent&, uvw::TcpHandle& handle) { handle.Close(); });
		connection->Shutdown();
		if (auto wakeUp = self->TakeWakeUp(); wakeUp && !wakeUp->Closing())
		{
			wakeUp->Close();
		}
	});
}

void ReverseTcpServerStream::ScheduleCallback(TcpScheduledCallback&& callback, bool)
{
	// Always queued, also on the loop thread.
	Post(std::move(callback));
}

void ReverseTcpServerStream::DeliverData(const uint8_t* data, size_t length)
{
	if (auto callback = GetReadCallback())
	{
		callback(std::vector<uint8_t>(data, data + length));
	}
}

void ReverseTcpServerStream::OnWorkerClosed()
{
	fwRefContainer<ReverseTcpServerStream> hold(this);
	RunCloseCallbackOnce();
	if (auto wakeUp = TakeWakeUp(); wakeUp && !wakeUp->Closing())
	{
		wakeUp->Close();
	}
}
}
