/*
 * Sends named events to registered targets as numbered fragments and rebuilds the events that
 * arrive. TriggerEvent only queues an event; NetworkTick then sends each target, at the event's
 * pace, the fragments it has not acknowledged, sweep after sweep. HandlePacket takes both
 * directions: an empty fragment acknowledges part of a queued event, one with data is stored,
 * acknowledged and, once the event is whole, passed to the resource manager's queue. Apart from
 * OnTargetBacklogFull, the sink is called with m_lock held, so it must not call back into a method
 * that takes that lock.
 */
#include "EventReassemblyImpl.h"

#include "EventFragments.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <mutex>

namespace ky
{
namespace
{
constexpr int kDefaultBytesPerSecond = 25000;
constexpr uint64_t kMaxEventBytes = kMaxFragments * kFragmentBytes;

int64_t MonotonicMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

uint32_t FragmentCount(size_t size)
{
	return uint32_t((size + kFragmentBytes - 1) / kFragmentBytes);
}

// The first clear bit in [from, to) of the bits that start at `words`; `to`
// when there is none.
uint32_t FirstClear(const uint64_t* words, uint32_t from, uint32_t to)
{
	while (from < to)
	{
		// Bits below "from" are shifted out, and the zeros that enter at the top do not read as
		// clear. With bits 0 to 9 of word 1 set and "from" at 70, the shift is 6 and the lowest
		// one bit is 4, so the answer is 74.
		uint64_t clear = ~words[from / 64] >> (from % 64);
		if (clear)
		{
			return std::min(to, from + uint32_t(std::countr_zero(clear)));
		}
		from = (from / 64 + 1) * 64;
	}
	return to;
}
}

bool EventReassemblySink::LimitEvent(int)
{
	return false;
}

uint64_t EventReassemblySink::TargetBacklogBytes()
{
	return kDefaultTargetBacklogBytes;
}

void EventReassemblySink::OnTargetBacklogFull(int, uint64_t) {}

fwRefContainer<EventReassemblyComponent> EventReassemblyComponent::Create()
{
	return fwRefContainer<EventReassemblyComponent>(new EventReassemblyComponentImpl());
}

// m_clock is declared before m_lastTick, so it is ready for this first reading, which keeps the
// first tick from taking the clock's whole value as elapsed time.
EventReassemblyComponentImpl::EventReassemblyComponentImpl(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&MonotonicMs)), m_lastTick(m_clock())
{
}

void EventReassemblyComponentImpl::AttachToObject(ResourceManager* manager)
{
	m_manager = manager;
}

void EventReassemblyComponentImpl::SetSink(EventReassemblySink* sink)
{
	m_sink = sink;
}

void EventReassemblyComponentImpl::RegisterTarget(int id)
{
	std::unique_lock lock(m_lock);
	m_targets.try_emplace(id);
}

void EventReassemblyComponentImpl::UnregisterTarget(int id)
{
	std::unique_lock lock(m_lock);
	ForgetTarget(id);
}

// Queued events hold raw pointers into m_targets, so the record and its users must go under one
// hold of the lock. An event left without targets stays until a tick erases it.
void EventReassemblyComponentImpl::ForgetTarget(int id)
{
	if (!m_targets.erase(id))
	{
		return;
	}
	auto first = m_receiveEvents.lower_bound({id, 0});
	auto last = m_receiveEvents.upper_bound({id, UINT64_MAX});
	m_receiveEvents.erase(first, last);
	for (auto& [eventId, event] : m_sendEvents)
	{
		if (SendEvent::Target* target = event->FindTarget(id))
		{
			event->targets.erase(event->targets.begin() + (target - event->targets.data()));
		}
	}
}

EventReassemblyComponentImpl::SendEvent::Target* EventReassemblyComponentImpl::SendEvent::FindTarget(int id)
{
	// Relies on ascending ids: TriggerEvent copies them from an ordered map, and later changes
	// only erase.
	auto at = std::lower_bound(targets.begin(), targets.end(), id,
	                           [](const Target& target, int value) { return target.id < value; });
	return at != targets.end() && at->id == id ? &*at : nullptr;
}

void EventReassemblyComponentImpl::TriggerEvent(int target, std::string_view eventName, std::string_view eventPayload,
                                                int bytesPerSecond)
{
	uint64_t size = uint64_t(eventName.size()) + eventPayload.size() + 2;
	// The name's length goes out in 16 bits: a longer one would wrap.
	if (size > kMaxEventBytes || eventName.size() > 0xFFFF)
	{
		return;
	}
	std::vector<int> targets;
	{
		std::shared_lock lock(m_lock);
		if (target == -1)
		{
			targets.reserve(m_targets.size());
			for (const auto& entry : m_targets)
			{
				targets.push_back(entry.first);
			}
		}
		else if (m_targets.contains(target))
		{
			targets.push_back(target);
		}
		else
		{
			return;
		}
	}
	auto event = std::make_shared<SendEvent>();
	int rate = bytesPerSecond > 0 ? bytesPerSecond : kDefaultBytesPerSecond;
	// Milliseconds per fragment, fraction dropped: at 25000 bytes per second, 1000 / (25000 /
	// 1023) is 40.92, so 40. Rates above 1023000 give 0, which lets one tick send a whole sweep.
	event->interval = uint64_t(1000.0 / (double(rate) / double(kFragmentBytes)));
	event->fragmentCount = FragmentCount(size);
	event->data.reserve(size);
	event->data.push_back(char((eventName.size() >> 8) & 0xFF));
	event->data.push_back(char(eventName.size() & 0xFF));
	event->data.append(eventName);
	event->data.append(eventPayload);
	uint32_t words = (event->fragmentCount + 63) / 64;
	event->targets.resize(targets.size());
	for (size_t i = 0; i < targets.size(); ++i)
	{
		event->targets[i].id = targets[i];
		// The offset stays right when other targets leave, since the acknowledgement words are not
		// compacted. With 100 fragments each target has 2 words, so the third starts at word 4.
		event->targets[i].firstWord = uint32_t(i * words);
	}
	event->acknowledged.assign(size_t(words) * targets.size(), 0);

	std::unique_lock lock(m_lock);
	// A target unregistered since the copy is not served: no tick checks
	// registration again.
	std::erase_if(event->targets, [this](SendEvent::Target& entry) {
		auto state = m_targets.find(entry.id);
		entry.state = state == m_targets.end() ? nullptr : &state->second;
		return entry.state == nullptr;
	});
	m_sendEvents.emplace(m_nextEventId++, std::move(event));
}

void EventReassemblyComponentImpl::SendFragment(int target, uint64_t eventId, uint32_t index, uint32_t count,
                                                std::string_view data)
{
	if (m_sink)
	{
		size_t size = WriteFragmentPacket(m_packet.data(), eventId, index, count, data);
		m_sink->SendPacket(target, std::string_view(reinterpret_cast<const char*>(m_packet.data()), size));
	}
}

bool EventReassemblyComponentImpl::ServeTarget(uint64_t eventId, SendEvent& event, SendEvent::Target& target,
                                               int64_t now, int64_t elapsed)
{
	const uint64_t* acked = event.acknowledged.data() + target.firstWord;
	uint32_t count = event.fragmentCount;
	int64_t interval = int64_t(event.interval);
	int64_t budget = elapsed;
	uint32_t start = target.cursor;
	bool done = false;
	auto hold = [&] {
		target.holdUntil = now + kHoldMs;
		if (target.wholeBy == kNever)
		{
			// Set once: the target gets as long again as the first sweep took, plus the grace. A
			// first send at 1000 and a sweep end at 5000 give 5000 + 4000 + 10000 = 19000.
			target.wholeBy = now + (now - target.firstSend) + kAcknowledgementGraceMs;
		}
	};
	if (target.firstSend == kNever)
	{
		target.firstSend = now;
	}
	while (true)
	{
		uint32_t cursor = std::min(target.cursor, count);
		uint32_t j = FirstClear(acked, cursor, count);
		if (j == count)
		{
			// Nothing is left from the cursor on. A gap before it waits out the hold, so that
			// acknowledgements still on their way can arrive before a repeat; no gap means every
			// fragment is acknowledged.
			uint32_t before = FirstClear(acked, 0, cursor);
			if (before == cursor)
			{
				done = true;
				break;
			}
			target.cursor = before;
			hold();
			break;
		}
		target.cursor = (j + 1) % count;
		size_t offset = size_t(j) * kFragmentBytes;
		SendFragment(target.id, eventId, j, count,
		             std::string_view(event.data).substr(offset, std::min(kFragmentBytes, event.data.size() - offset)));
		// With an interval of 40 and 100 ms elapsed, the first send leaves 60 and the second 20,
		// so two fragments go out. A slow tick thus catches up.
		if (interval < budget)
		{
			budget -= interval;
		}
		// The search only moves forward, so a cursor at or before the start has wrapped to 0 after
		// the last fragment. An event of one fragment wraps on each send.
		if (target.cursor <= start)
		{
			hold();
			break;
		}
		if (!(interval < budget))
		{
			break;
		}
	}
	target.lastSend = now;
	return done;
}

bool EventReassemblyComponentImpl::FallsOverdue(const SendEvent& event, const SendEvent::Target& target, int64_t now)
{
	// Neither rule can hold within the grace of the first send, so most
	// ticks look no further than the target's own record.
	if (target.overdue || target.done || target.acknowledgedCount == event.fragmentCount ||
	    target.firstSend == kNever || now - target.firstSend < kAcknowledgementGraceMs)
	{
		return false;
	}
	// A new acknowledgement for another event also breaks the silence. With a first send at 1000
	// and the last acknowledgement at 4000, silence falls due at 14000; wholeBy catches a target
	// that answers but does not finish.
	int64_t silentSince = std::max(target.firstSend, target.state->lastAcknowledged);
	return now >= target.wholeBy || now - silentSince >= kAcknowledgementGraceMs;
}

void EventReassemblyComponentImpl::NetworkTick()
{
	// Targets past their bound, with what they had waiting: told to the sink
	// once the lock is let go.
	std::vector<std::pair<int, uint64_t>> full;
	{
		std::unique_lock lock(m_lock);
		int64_t now = m_clock();
		int64_t elapsed = now - m_lastTick;
		m_lastTick = now;
		uint64_t bound = m_sink ? m_sink->TargetBacklogBytes() : kDefaultTargetBacklogBytes;

		for (auto eventEntry = m_sendEvents.begin(); eventEntry != m_sendEvents.end();)
		{
			auto& [eventId, event] = *eventEntry;
			bool anyDone = false;
			for (SendEvent::Target& target : event->targets)
			{
				if (target.holdUntil >= now)
				{
					target.lastSend = now;
				}
				else if (target.lastSend + int64_t(event->interval) < now)
				{
					target.done = ServeTarget(eventId, *event, target, now, elapsed);
					anyDone |= target.done;
				}
				if (FallsOverdue(*event, target, now))
				{
					target.overdue = true;
					uint64_t& waiting = target.state->overdueBytes;
					// Tested before adding, so one large event alone does not trip the bound. With
					// a bound of 100, an event of 150 passes, and the next one to fall overdue
					// lists the target.
					bool wasFull = waiting > bound;
					waiting += event->data.size();
					auto named = [&](const auto& entry) { return entry.first == target.id; };
					if (wasFull && std::none_of(full.begin(), full.end(), named))
					{
						full.emplace_back(target.id, waiting);
					}
				}
			}
			if (anyDone)
			{
				std::erase_if(event->targets, [](const SendEvent::Target& target) { return target.done; });
			}
			eventEntry = event->targets.empty() ? m_sendEvents.erase(eventEntry) : std::next(eventEntry);
		}

		// A finished event outlives its last acknowledgement by two minutes, so that a late repeat
		// is acknowledged again instead of opening and delivering the event a second time.
		std::erase_if(m_receiveEvents, [now](const auto& entry) {
			const ReceiveEvent& event = *entry.second;
			return event.complete ? now - event.lastAck >= kCompletedKeepMs
			                      : now - event.lastFragment >= kPartialTimeoutMs;
		});

		if (!full.empty())
		{
			// Done only now, because ForgetTarget erases from the target arrays that the loop
			// above walks.
			for (const auto& [id, waiting] : full)
			{
				ForgetTarget(id);
			}
			// What only they held goes now, not at the next tick.
			std::erase_if(m_sendEvents, [](const auto& entry) { return entry.second->targets.empty(); });
		}
	}
	if (m_sink)
	{
		for (const auto& [id, waiting] : full)
		{
			m_sink->OnTargetBacklogFull(id, waiting);
		}
	}
}

bool EventReassemblyComponentImpl::MayOpen(int source, uint32_t count)
{
	size_t open = 0;
	// Counts what is announced, not what has arrived, because a whole event is joined in a buffer
	// of that size. An event of 131071 fragments uses up the allowance, so it opens only while the
	// source has no other partial event.
	uint64_t announced = uint64_t(count) * kFragmentBytes;
	auto first = m_receiveEvents.lower_bound({source, 0});
	auto last = m_receiveEvents.upper_bound({source, UINT64_MAX});
	for (auto entry = first; entry != last; ++entry)
	{
		if (!entry->second->complete)
		{
			++open;
			announced += uint64_t(entry->second->received.size()) * kFragmentBytes;
		}
	}
	return open < kMaxPartialEventsPerSource && announced <= kMaxPartialBytesPerSource;
}

void EventReassemblyComponentImpl::HandlePacket(int source, std::string_view data)
{
	auto fragment = ReadFragmentPacket(data);
	if (!fragment)
	{
		return;
	}
	uint64_t eventId = fragment->eventId;
	uint32_t index = fragment->index;
	uint32_t count = fragment->count;

	std::unique_lock lock(m_lock);
	int64_t now = m_clock();
	if (fragment->data.empty())
	{
		auto event = m_sendEvents.find(eventId);
		if (event == m_sendEvents.end())
		{
			return;
		}
		SendEvent& sent = *event->second;
		SendEvent::Target* target = sent.FindTarget(source);
		if (!target || index >= sent.fragmentCount)
		{
			return;
		}
		uint64_t& word = sent.acknowledged[target->firstWord + index / 64];
		uint64_t bit = uint64_t(1) << (index % 64);
		if (word & bit)
		{
			return;
		}
		word |= bit;
		target->state->lastAcknowledged = now;
		// Whole: it no longer waits, though the hold may keep the event a
		// while longer.
		if (++target->acknowledgedCount == sent.fragmentCount && target->overdue)
		{
			target->overdue = false;
			target->state->overdueBytes -= sent.data.size();
		}
		return;
	}

	auto found = m_receiveEvents.find({source, eventId});
	if (found == m_receiveEvents.end())
	{
		// Beyond the source's cap nothing is kept or acknowledged.
		if (!MayOpen(source, count))
		{
			return;
		}
		auto opened = std::make_shared<ReceiveEvent>();
		opened->source = source;
		opened->received.assign(count, false);
		opened->lastFragment = now;
		found = m_receiveEvents.emplace(std::make_pair(source, eventId), std::move(opened)).first;
	}
	std::shared_ptr<ReceiveEvent> event = found->second;
	auto acknowledge = [&] {
		SendFragment(source, eventId, index, count, {});
		event->lastAck = now;
	};
	if (event->complete || (index < event->received.size() && event->received[index]))
	{
		// The earlier acknowledgement may have been lost; without another one the sender would go
		// on repeating this fragment.
		acknowledge();
		return;
	}
	if (index < event->received.size())
	{
		event->received[index] = true;
		++event->receivedCount;
		event->fragments.emplace(index, std::move(fragment->data));
		event->lastFragment = now;
	}
	acknowledge();
	if (event->receivedCount == event->received.size())
	{
		event->complete = true;
		HandleReceivedPacket(source, event);
	}
}

void EventReassemblyComponentImpl::HandleReceivedPacket(int source, const std::shared_ptr<ReceiveEvent>& event)
{
	size_t total = 0;
	for (const auto& fragment : event->fragments)
	{
		total += fragment.second.size();
	}
	// Each fragment has a fixed place and is at most 1023 bytes, as its length field has 10 bits.
	// Fragments of 1023, 1023 and 54 bytes fill 2100 of 3069, and the rest is cut off.
	std::string joined(kFragmentBytes * event->received.size(), '\0');
	for (const auto& [index, bytes] : event->fragments)
	{
		std::copy(bytes.begin(), bytes.end(), joined.begin() + size_t(index) * kFragmentBytes);
	}
	event->fragments.clear();
	joined.resize(std::min(total, joined.size()));

	size_t nameLength = joined.size() < 2 ? 0 : (size_t(uint8_t(joined[0])) << 8 | uint8_t(joined[1]));
	std::string_view body = std::string_view(joined).substr(std::min<size_t>(2, joined.size()));
	// A name length past the event's end names the whole rest.
	nameLength = std::min(nameLength, body.size());
	std::string_view name = body.substr(0, nameLength);
	// Cuts the name at its first zero byte, while the payload still starts after the full length:
	// length 5 over "ab", a zero byte and "cd" gives the name "ab".
	name = name.substr(0, name.find('\0'));
	std::string_view payload = body.substr(nameLength);

	// A limited event is dropped after its fragments were acknowledged, so the sender does not
	// repeat it.
	if (m_sink && m_sink->LimitEvent(source))
	{
		return;
	}
	if (m_manager)
	{
		m_manager->GetComponent<ResourceEventManagerComponent>()->QueueEvent(
		    std::string(name), std::string(payload), "net:" + std::to_string(source));
	}
}
}
