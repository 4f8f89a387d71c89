#include "UvTcpDrain.h"

#include <algorithm>

namespace net
{
namespace
{
struct Drain
{
	// The socket holds the drain through its listeners, so the drain only
	// points back at it.
	std::weak_ptr<uvw::TcpHandle> socket;
	std::shared_ptr<uvw::TimerHandle> timer;
	uint64_t dropped = 0;
	bool peerEnded = false;
	bool outputLeft = false;
	// Loop time (ms), once the output has left: the end of the drain and the
	// last byte read.
	uint64_t end = 0;
	uint64_t lastRead = 0;

	uint64_t Now() const { return uv_now(timer->RawHandle()->loop); }

	void Close() const
	{
		if (auto handle = socket.lock())
		{
			handle->Close();
		}
	}

	void OnData(size_t length)
	{
		dropped += length;
		lastRead = Now();
		if (dropped > kDrainBytes)
		{
			Close();
		}
	}

	void OnEnd()
	{
		peerEnded = true;
		// Output still on its way to a peer that only ended its own side is
		// still read by it.
		if (outputLeft)
		{
			Close();
		}
	}

	void OnOutputLeft()
	{
		if (peerEnded)
		{
			Close();
			return;
		}
		outputLeft = true;
		lastRead = Now();
		end = lastRead + kDrainTimeMs;
		timer->Start(kDrainQuietMs, 0);
	}

	void OnTimer()
	{
		if (!outputLeft)
		{
			// The peer took none of the rest of the output in the linger time.
			Close();
			return;
		}
		// Reads only move the quiet deadline; the timer catches up here.
		uint64_t due = std::min(lastRead + kDrainQuietMs, end);
		uint64_t now = Now();
		if (now >= due)
		{
			Close();
			return;
		}
		timer->Start(due - now, 0);
	}
};
}

bool CloseIfNothingToDrain(const std::shared_ptr<uvw::TcpHandle>& socket, bool peerMaySend)
{
	if (peerMaySend)
	{
		return false;
	}
	socket->ReadStop();
	if (socket->WriteQueueSize() > 0)
	{
		return false;
	}
	// With nothing left to flush, closing the socket sends the FIN after the
	// bytes the kernel holds, exactly as a shutdown for writing would: the
	// shutdown itself would only cost a system call.
	socket->CloseFlushed();
	return true;
}

void DrainAndClose(const std::shared_ptr<uvw::TcpHandle>& socket, bool peerMaySend)
{
	auto timer = socket->GetLoop()->Resource<uvw::TimerHandle>();
	if (!timer)
	{
		// Nothing could bound the wait.
		socket->Close();
		return;
	}
	auto drain = std::make_shared<Drain>();
	drain->socket = socket;
	drain->timer = timer;
	drain->peerEnded = !peerMaySend;
	timer->On<uvw::TimerEvent>([weak = std::weak_ptr<Drain>(drain)](uvw::TimerEvent&, uvw::TimerHandle&) {
		if (auto owner = weak.lock())
		{
			owner->OnTimer();
		}
	});
	timer->Start(kLingerTimeoutMs, 0);

	socket->On<uvw::DataEvent>([drain](uvw::DataEvent& data, uvw::TcpHandle&) { drain->OnData(data.length); });
	socket->Once<uvw::EndEvent>([drain](uvw::EndEvent&, uvw::TcpHandle&) { drain->OnEnd(); });
	// A failed shutdown or write, or a reset from the peer.
	socket->Once<uvw::ErrorEvent>([](uvw::ErrorEvent&, uvw::TcpHandle& handle) { handle.Close(); });
	socket->Once<uvw::ShutdownEvent>([drain](uvw::ShutdownEvent&, uvw::TcpHandle&) { drain->OnOutputLeft(); });
	socket->Once<uvw::CloseEvent>([drain](uvw::CloseEvent&, uvw::TcpHandle&) {
		drain->timer->Clear();
		drain->timer->Close();
	});
	if (peerMaySend && socket->ShutdownFlushed())
	{
		drain->OnOutputLeft();
		return;
	}
	// Completes once the queued output has left; reading goes on meanwhile.
	socket->Shutdown();
}
}
