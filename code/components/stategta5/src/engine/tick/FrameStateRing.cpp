/*
 * Stores frame states in slots indexed by frame modulo the ring's size, with left-behind old
 * frames in an ordered map. Add accepts only ascending frames and makes room first; Forget
 * releases a slot and pulls the ends of the held range inwards. Find relies on that range to
 * choose between ring and map.
 */
#include "stategta5/src/engine/tick/FrameStateRing.h"

#include <utility>

namespace ky
{
FrameState* FrameStateRing::Find(uint64_t frame)
{
	return const_cast<FrameState*>(std::as_const(*this).Find(frame));
}

const FrameState* FrameStateRing::Find(uint64_t frame) const
{
	if (m_held == 0 || frame < m_oldest || frame > m_newest)
	{
		auto outlier = m_outliers.find(frame);
		return outlier != m_outliers.end() ? &outlier->second : nullptr;
	}
	// Frames inside the range may be missing, so the slot must also carry this very frame number.
	return SlotHolds(frame) ? &m_slots[IndexOf(frame)].state : nullptr;
}

FrameStateRing::Slot& FrameStateRing::SlotFor(uint64_t frame)
{
	const size_t index = IndexOf(frame);
	if (m_slots.capacity() < m_frames)
	{
		// Its pages are touched as the slots are made.
		m_slots.reserve(size_t(m_frames));
	}
	while (m_slots.size() <= index)
	{
		m_slots.emplace_back(m_resource);
	}
	return m_slots[index];
}

bool FrameStateRing::Add(uint64_t frame, const FrameState& state)
{
	// The outliers are checked too, because they can remain after the ring has emptied.
	if ((m_held > 0 && frame <= m_newest) || (!m_outliers.empty() && frame <= m_outliers.rbegin()->first))
	{
		return false;
	}
	if (m_held == 0)
	{
		// No slot is held: the ring may start anywhere.
		m_oldest = frame;
		m_base = frame;
	}
	else if (frame - m_oldest >= m_frames)
	{
		// With 656 slots and base and oldest at 100, frame 756 would fall on index 0, where frame
		// 100 lies.
		Grow(frame);
	}
	Slot& slot = SlotFor(frame);
	slot.frame = frame;
	slot.held = true;
	slot.state.entities.assign(state.entities.begin(), state.entities.end());
	slot.state.deletions.assign(state.deletions.begin(), state.deletions.end());
	m_newest = frame;
	++m_held;
	return true;
}

void FrameStateRing::Forget(uint64_t frame)
{
	if (m_outliers.erase(frame) > 0 || !Find(frame))
	{
		return;
	}
	Slot& slot = m_slots[IndexOf(frame)];
	slot.held = false;
	slot.state.entities.clear();
	slot.state.deletions.clear();
	// At zero the ends stay stale; nothing reads them until Add starts the ring afresh.
	if (--m_held > 0)
	{
		NarrowHeld();
	}
}

void FrameStateRing::NarrowHeld()
{
	// Both ends are held once they stop: at least one frame is.
	while (m_oldest < m_newest && !SlotHolds(m_oldest))
	{
		++m_oldest;
	}
	while (m_newest > m_oldest && !SlotHolds(m_newest))
	{
		--m_newest;
	}
}

void FrameStateRing::Grow(uint64_t frame)
{
	if (frame - m_oldest >= kRingFrames)
	{
		// For frame 5000 this is 905, leaving exactly 4096 frames including the new one.
		const uint64_t keptFrom = frame - kRingFrames + 1;
		for (; m_held > 0 && m_oldest < keptFrom; ++m_oldest)
		{
			if (SlotHolds(m_oldest))
			{
				Slot& slot = m_slots[IndexOf(m_oldest)];
				FrameState& moved = m_outliers.try_emplace(m_oldest).first->second;
				// Map and slots share one memory resource, so the move hands over the buffer
				// without copying entries.
				moved.entities = std::move(slot.state.entities);
				moved.deletions = std::move(slot.state.deletions);
				slot.held = false;
				--m_held;
			}
		}
		if (m_held == 0)
		{
			m_oldest = frame;
			m_base = frame;
			return;
		}
		NarrowHeld();
		if (frame - m_oldest < m_frames)
		{
			return;
		}
	}
	// A full ring of 656 grows to 984, or further if the new frame lies beyond that.
	Relayout(std::min(std::max(m_frames + m_frames / 2, frame - m_oldest + 1), kRingFrames));
}

void FrameStateRing::Relayout(uint64_t frames)
{
	std::vector<Slot> slots;
	slots.reserve(size_t(frames));
	std::swap(slots, m_slots);
	m_frames = frames;
	// Size and base must both be set before the loop, since SlotFor computes indexes from them;
	// the oldest frame lands in slot 0.
	m_base = m_oldest;
	for (Slot& slot : slots)
	{
		if (slot.held)
		{
			Slot& to = SlotFor(slot.frame);
			to.frame = slot.frame;
			to.held = true;
			to.state.entities = std::move(slot.state.entities);
			to.state.deletions = std::move(slot.state.deletions);
		}
	}
}

size_t FrameStateRing::MemoryBytes() const
{
	// A map node holds the state and about four words besides.
	size_t bytes = m_slots.capacity() * sizeof(Slot) + m_outliers.size() * (sizeof(FrameState) + 48);
	for (const Slot& slot : m_slots)
	{
		bytes += slot.state.entities.capacity() * sizeof(FrameEntity) +
		         slot.state.deletions.capacity() * sizeof(FrameDeletion);
	}
	return bytes;
}
}
