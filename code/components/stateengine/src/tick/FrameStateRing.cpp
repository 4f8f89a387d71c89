#include "stateengine/src/tick/FrameStateRing.h"

#include <algorithm>
#include <utility>

namespace ky
{
namespace
{
// A map node holds the state and about four words besides.
constexpr size_t kOutlierNodeBytes = sizeof(FrameState) + 48;
}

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
		Grow(frame);
	}
	const size_t index = IndexOf(frame);
	Slot& slot = SlotFor(frame);
	TakeDonorRoom(index, state);
	const size_t before = RoomOf(slot.state);
	slot.frame = frame;
	slot.held = true;
	slot.state.entities.assign(state.entities.begin(), state.entities.end());
	slot.state.deletions.assign(state.deletions.begin(), state.deletions.end());
	m_unheldRoom -= before;
	m_room += RoomOf(slot.state) - before;
	m_newest = frame;
	++m_held;
	m_firstAdded = m_everAdded ? std::min(m_firstAdded, frame) : frame;
	m_lastAdded = m_everAdded ? std::max(m_lastAdded, frame) : frame;
	m_everAdded = true;
	return true;
}

void FrameStateRing::Forget(uint64_t frame)
{
	Let(frame, false);
}

void FrameStateRing::Prune(uint64_t frame)
{
	Let(frame, true);
}

void FrameStateRing::Let(uint64_t frame, bool pruned)
{
	FrameState* state = Find(frame);
	if (!state)
	{
		return;
	}
	if (pruned)
	{
		for (const FrameDeletion& deletion : state->deletions)
		{
			if (m_prunedDeletions.size() < kPrunedDeletions)
			{
				m_prunedDeletions.push_back(PrunedDeletion{frame, deletion});
				continue;
			}
			m_prunedDeletions[m_prunedStart] = PrunedDeletion{frame, deletion};
			m_prunedStart = (m_prunedStart + 1) % kPrunedDeletions;
		}
		m_prunedThrough = m_everPruned ? std::max(m_prunedThrough, frame) : frame;
		m_everPruned = true;
	}
	auto outlier = m_outliers.find(frame);
	if (outlier != m_outliers.end())
	{
		m_room -= RoomOf(outlier->second);
		m_outliers.erase(outlier);
		return;
	}
	const size_t index = IndexOf(frame);
	Slot& slot = m_slots[index];
	slot.held = false;
	slot.state.entities.clear();
	slot.state.deletions.clear();
	m_unheldRoom += RoomOf(slot.state);
	m_donor = index;
	if (--m_held > 0)
	{
		NarrowHeld();
	}
}

void FrameStateRing::TakeDonorRoom(size_t index, const FrameState& state)
{
	if (m_donor == index)
	{
		m_donor = kNoDonor;
		return;
	}
	if (m_donor == kNoDonor)
	{
		return;
	}
	FrameState& to = m_slots[index].state;
	FrameState& from = m_slots[m_donor].state;
	bool took = false;
	if (to.entities.capacity() < state.entities.size() && from.entities.capacity() >= state.entities.size())
	{
		to.entities.swap(from.entities);
		took = true;
	}
	if (to.deletions.capacity() < state.deletions.size() && from.deletions.capacity() >= state.deletions.size())
	{
		to.deletions.swap(from.deletions);
		took = true;
	}
	if (took)
	{
		m_donor = kNoDonor;
	}
}

void FrameStateRing::Release(size_t index)
{
	FrameState& state = m_slots[index].state;
	const size_t room = RoomOf(state);
	m_room -= room;
	FrameState::Entities(state.entities.get_allocator()).swap(state.entities);
	FrameState::Deletions(state.deletions.get_allocator()).swap(state.deletions);
	m_unheldRoom -= room;
	if (m_donor == index)
	{
		m_donor = kNoDonor;
	}
}

size_t FrameStateRing::LandingIndex(uint64_t frame) const
{
	if (m_held == 0)
	{
		// The ring starts again at the frame.
		return 0;
	}
	return SlotBytesToAdd(frame) > 0 ? kNoDonor : IndexOf(frame);
}

size_t FrameStateRing::UnheldRoomAt(size_t index) const
{
	return index < m_slots.size() && !m_slots[index].held ? RoomOf(m_slots[index].state) : 0;
}

size_t FrameStateRing::ReusableRoom(uint64_t frame) const
{
	const size_t landing = LandingIndex(frame);
	if (landing == kNoDonor)
	{
		// A longer ring is laid out anew, without the room of unheld slots.
		return 0;
	}
	return std::max(UnheldRoomAt(landing), UnheldRoomAt(m_donor));
}

size_t FrameStateRing::SlotBytesToAdd(uint64_t frame) const
{
	uint64_t frames = m_frames;
	if (m_held > 0 && frame - m_oldest >= m_frames)
	{
		frames = std::min(std::max(m_frames + m_frames / 2, frame - m_oldest + 1), kRingFrames);
	}
	return frames > m_slots.capacity() ? size_t(frames - m_slots.capacity()) * sizeof(Slot) : 0;
}

void FrameStateRing::FitWithin(size_t budget, uint64_t frame, size_t entities, size_t deletions)
{
	const size_t incoming = entities * sizeof(FrameEntity) + deletions * sizeof(FrameDeletion);
	// The room a new frame takes over (its slot's, or the donor's) is no new
	// room: a ring at its bound moves room from the frame it prunes to the
	// one it adds, and allocates nothing.
	auto over = [&] {
		const size_t reusable = ReusableRoom(frame);
		return MemoryBytes() + SlotBytesToAdd(frame) + (incoming > reusable ? incoming - reusable : 0) > budget;
	};
	if (!over())
	{
		return;
	}
	// The room of forgotten slots goes first, but for what the frame takes.
	const size_t landing = LandingIndex(frame);
	const size_t spared = UnheldRoomAt(landing) + (m_donor != landing ? UnheldRoomAt(m_donor) : 0);
	if (m_unheldRoom > spared)
	{
		for (size_t index = 0; index < m_slots.size() && over(); ++index)
		{
			if (!m_slots[index].held && index != landing && index != m_donor)
			{
				Release(index);
			}
		}
	}
	// Then the oldest frames: the room of one serves the new frame, the
	// others' goes.
	while (over() && size() > 0)
	{
		const uint64_t oldest = Oldest();
		const bool inRing = m_outliers.empty();
		const bool covered = ReusableRoom(frame) >= incoming;
		const size_t donor = m_donor;
		Prune(oldest);
		if (inRing && covered)
		{
			Release(IndexOf(oldest));
			m_donor = donor;
		}
	}
	if (over())
	{
		for (size_t index = 0; index < m_slots.size(); ++index)
		{
			if (!m_slots[index].held)
			{
				Release(index);
			}
		}
		ShrinkToHeld();
	}
}

void FrameStateRing::ShrinkToHeld()
{
	const uint64_t span = m_held > 0 ? m_newest - m_oldest + 1 : 0;
	if (m_frames > kFirstFrames && span * 2 <= m_frames)
	{
		Relayout(std::max(kFirstFrames, span + span / 2));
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
		const uint64_t keptFrom = frame - kRingFrames + 1;
		for (; m_held > 0 && m_oldest < keptFrom; ++m_oldest)
		{
			if (SlotHolds(m_oldest))
			{
				// The vectors move whole, their room with them.
				Slot& slot = m_slots[IndexOf(m_oldest)];
				FrameState& moved = m_outliers.try_emplace(m_oldest).first->second;
				moved.entities = std::move(slot.state.entities);
				moved.deletions = std::move(slot.state.deletions);
				slot.held = false;
				--m_held;
			}
		}
		// The donor's room went with its state, or it is laid out anew.
		m_donor = kNoDonor;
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
	Relayout(std::min(std::max(m_frames + m_frames / 2, frame - m_oldest + 1), kRingFrames));
}

void FrameStateRing::Relayout(uint64_t frames)
{
	std::vector<Slot> slots;
	slots.reserve(size_t(frames));
	std::swap(slots, m_slots);
	m_frames = frames;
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
	// The room of the slots left behind goes with them.
	m_room -= m_unheldRoom;
	m_unheldRoom = 0;
	m_donor = kNoDonor;
}

size_t FrameStateRing::MemoryBytes() const
{
	return m_slots.capacity() * sizeof(Slot) + m_outliers.size() * kOutlierNodeBytes + m_room +
	       m_prunedDeletions.capacity() * sizeof(PrunedDeletion);
}
}
