#include "SendWorker.h"

#include <poll.h>
#include <sched.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace ky::enet
{
namespace
{
// Sender threads per socket: three for every four processors the process
// may run on, within these bounds. A relay's copies to many listeners are
// nearly all the kernel's work for each datagram, which the senders share
// out by destination; a fixed few of them capped what one socket could send
// however many processors stood idle, and one for every two left 120
// talkers' copies (1.4 million a second) to five senders that could not
// keep up on eleven processors, the rest of the server needing two.
constexpr size_t kFewestSenders = 3;
constexpr size_t kMostSenders = 8;
// A destination's slot holds its sender's index in a byte, 0xFF for none.
static_assert(kMostSenders < 0xFF);
// Batches handed to one sender and not yet taken; svNetwork waits for the
// sender beyond this, as it would for a full kernel buffer. While it waits
// for one sender, every other one runs dry, so the bound must outlast a
// sender's turn off its processor on a busy machine (a scheduler slice,
// some milliseconds): 32 batches are about 16 ms of a sender's share of a
// relay to 80 listeners, where 8 stalled the whole relay at each slice.
constexpr size_t kMaxHanded = 32;
// How long a sender waits for room in a full kernel send buffer before the
// rest of its batch is lost, as a failed send loses a datagram.
constexpr int kFullBufferWaitMs = 100;
}

class SendWorkers::Sender
{
public:
	explicit Sender(SenderSockets sockets) : m_sockets(sockets), m_thread([this] { Run(); }) {}

	~Sender()
	{
		{
			std::lock_guard lock(m_mutex);
			m_stopping = true;
		}
		m_handed.notify_one();
		m_thread.join();
		::close(m_sockets.any);
		::close(m_sockets.unfragmented);
	}

	// svNetwork: the batch being filled.
	SendBatch& Filling() { return *m_filling; }

	// svNetwork: hands the batch being filled over, when it holds any.
	void Hand()
	{
		if (m_filling->count == 0)
		{
			return;
		}
		std::unique_lock lock(m_mutex);
		m_sent.wait(lock, [this] { return m_queue.size() < kMaxHanded; });
		m_queue.push_back(std::move(m_filling));
		m_unsent.fetch_add(1, std::memory_order_relaxed);
		if (m_spare.empty())
		{
			m_filling = std::make_unique<SendBatch>();
		}
		else
		{
			m_filling = std::move(m_spare.back());
			m_spare.pop_back();
		}
		lock.unlock();
		m_handed.notify_one();
	}

	// svNetwork: a batch of a light service (not full) goes to the kernel
	// here and now when this sender has nothing to send before it, which
	// spares the handover; a full one, or what the kernel has no room for,
	// is handed over.
	void Flush()
	{
		SendBatch& batch = *m_filling;
		if (batch.count == 0)
		{
			return;
		}
		if (batch.count < kBatchDatagrams && Idle())
		{
			size_t sent = Send(batch, false);
			if (sent == batch.count)
			{
				batch.count = 0;
				batch.used = 0;
				return;
			}
			std::move(batch.headers.begin() + sent, batch.headers.begin() + batch.count, batch.headers.begin());
			batch.count -= sent;
		}
		Hand();
	}

	void WaitIdle()
	{
		if (Idle())
		{
			return;
		}
		std::unique_lock lock(m_mutex);
		m_sent.wait(lock, [this] { return Idle(); });
	}

	// Read without the mutex, so that asking costs a light service nothing:
	// a sender counts a batch down only once the kernel has it.
	bool Idle() const { return m_unsent.load(std::memory_order_acquire) == 0; }

private:
	void Run()
	{
		pthread_setname_np(pthread_self(), "svNetworkSend");
		std::unique_lock lock(m_mutex);
		for (;;)
		{
			m_handed.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
			if (m_queue.empty())
			{
				return;
			}
			std::unique_ptr<SendBatch> batch = std::move(m_queue.front());
			m_queue.pop_front();
			lock.unlock();
			// What is still unsent after the wait is lost.
			Send(*batch, true);
			batch->count = 0;
			batch->used = 0;
			lock.lock();
			m_spare.push_back(std::move(batch));
			m_unsent.fetch_sub(1, std::memory_order_release);
			m_sent.notify_all();
		}
	}

	static bool Unfragmented(const mmsghdr& header)
	{
		return header.msg_hdr.msg_iov->iov_len <= kUnfragmentedDatagramBytes;
	}

	// Gives the batch's datagrams to the kernel, each run of short ones
	// through the socket that never fragments them and the others through
	// the other, one run after the other, so that every destination's
	// datagrams keep their order; the number given (or lost to a failed
	// send). When the kernel has no room, it waits for some only when told
	// to, and never long.
	size_t Send(SendBatch& batch, bool waitForRoom)
	{
		size_t sent = 0;
		while (sent < batch.count)
		{
			const bool unfragmented = Unfragmented(batch.headers[sent]);
			size_t end = sent + 1;
			while (end < batch.count && Unfragmented(batch.headers[end]) == unfragmented)
			{
				++end;
			}
			const size_t given = SendRun(unfragmented ? m_sockets.unfragmented : m_sockets.any, batch, sent, end,
			                             waitForRoom);
			sent += given;
			if (sent < end)
			{
				break;
			}
		}
		return sent;
	}

	// The datagrams from `begin` to `end` through `fd`; the number given.
	size_t SendRun(int fd, SendBatch& batch, size_t begin, size_t end, bool waitForRoom)
	{
		size_t sent = begin;
		while (sent < end)
		{
			int result = sendmmsg(fd, batch.headers.data() + sent, static_cast<unsigned>(end - sent), 0);
			if (result > 0)
			{
				sent += static_cast<size_t>(result);
			}
			else if (errno == EAGAIN || errno == EWOULDBLOCK)
			{
				pollfd writable{fd, POLLOUT, 0};
				if (!waitForRoom || poll(&writable, 1, kFullBufferWaitMs) == 0)
				{
					break;
				}
			}
			else if (errno != EINTR)
			{
				// As with a single send, a failure loses the datagram.
				++sent;
			}
		}
		return sent - begin;
	}

	const SenderSockets m_sockets;
	// svNetwork's.
	std::unique_ptr<SendBatch> m_filling = std::make_unique<SendBatch>();
	// Guards everything below but the thread.
	std::mutex m_mutex;
	std::condition_variable m_handed;
	std::condition_variable m_sent;
	std::deque<std::unique_ptr<SendBatch>> m_queue;
	std::vector<std::unique_ptr<SendBatch>> m_spare;
	// Handed and not yet sent (queued or being sent); changed under the
	// mutex, so that a waiter on m_sent sees every change.
	std::atomic<size_t> m_unsent = 0;
	bool m_stopping = false;
	// Started last, once the rest exists.
	std::thread m_thread;
};

SendWorkers::SendWorkers(const std::vector<SenderSockets>& sockets)
{
	m_senderOfSlot.fill(kNoSender);
	for (SenderSockets pair : sockets)
	{
		m_senders.push_back(std::make_unique<Sender>(pair));
	}
}

SendWorkers::~SendWorkers() = default;

size_t SendWorkers::SenderCount()
{
	cpu_set_t allowed;
	CPU_ZERO(&allowed);
	size_t processors = 0;
	if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
	{
		processors = size_t(CPU_COUNT(&allowed));
	}
	return std::clamp(processors * 3 / 4, kFewestSenders, kMostSenders);
}

size_t SendWorkers::SenderOf(const sockaddr* to)
{
	uint32_t key = 0;
	if (to && to->sa_family == AF_INET)
	{
		const auto* v4 = reinterpret_cast<const sockaddr_in*>(to);
		key = v4->sin_addr.s_addr ^ v4->sin_port;
	}
	else if (to && to->sa_family == AF_INET6)
	{
		const auto* v6 = reinterpret_cast<const sockaddr_in6*>(to);
		std::memcpy(&key, reinterpret_cast<const uint8_t*>(&v6->sin6_addr) + 12, sizeof(key));
		key ^= v6->sin6_port;
	}
	if (m_slotsTaken > kDestinationSlots / 2 && NothingWaits())
	{
		m_senderOfSlot.fill(kNoSender);
		m_slotsTaken = 0;
	}
	uint8_t& sender = m_senderOfSlot[(key * 0x9E3779B1u) >> (32 - kDestinationSlotBits)];
	if (sender == kNoSender)
	{
		sender = static_cast<uint8_t>(m_nextSender);
		m_nextSender = (m_nextSender + 1) % m_senders.size();
		++m_slotsTaken;
	}
	return sender;
}

bool SendWorkers::NothingWaits()
{
	return std::all_of(m_senders.begin(), m_senders.end(),
	                   [](const auto& sender) { return sender->Filling().count == 0 && sender->Idle(); });
}

void SendWorkers::Hold(const sockaddr* to, socklen_t toLength, const ENetBuffer* pieces, size_t count, size_t total)
{
	Sender& sender = *m_senders[SenderOf(to)];
	if (sender.Filling().count == kBatchDatagrams || kBatchBytes - sender.Filling().used < total)
	{
		sender.Hand();
	}
	SendBatch& batch = sender.Filling();
	uint8_t* data = batch.bytes.get() + batch.used;
	size_t offset = 0;
	for (size_t i = 0; i < count; ++i)
	{
		// An empty piece may carry no data pointer at all.
		if (pieces[i].dataLength != 0)
		{
			std::memcpy(data + offset, pieces[i].data, pieces[i].dataLength);
			offset += pieces[i].dataLength;
		}
	}
	batch.used += total;

	size_t index = batch.count++;
	batch.pieces[index] = iovec{data, total};
	mmsghdr& header = batch.headers[index];
	header = mmsghdr{};
	header.msg_hdr.msg_iov = &batch.pieces[index];
	header.msg_hdr.msg_iovlen = 1;
	if (to)
	{
		std::memcpy(&batch.destinations[index], to, toLength);
		header.msg_hdr.msg_name = &batch.destinations[index];
		header.msg_hdr.msg_namelen = toLength;
	}
}

void SendWorkers::Flush()
{
	for (auto& sender : m_senders)
	{
		sender->Flush();
	}
}

bool SendWorkers::Idle()
{
	return std::all_of(m_senders.begin(), m_senders.end(), [](const auto& sender) { return sender->Idle(); });
}

void SendWorkers::WaitIdle()
{
	for (auto& sender : m_senders)
	{
		sender->WaitIdle();
	}
}
}
