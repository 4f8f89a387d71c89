#pragma once

// ky::FrameState: what one world tick pass sent to a client; and
// ky::FrameStateRing, the frame states a client holds, by frame.

#include "stateengine/src/records/Pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <vector>

namespace ky
{
// An entity that was in the client's scope in a pass, with the frame its
// data was delta-encoded against (0: a full state). It holds no reference:
// every client records every entity in its scope on every pass, and a count
// on the record would be written by all of them. An acknowledgement finds
// the record again by id (ServerGameState::FrameRecord).
struct FrameEntity
{
	uint16_t objectId = 0;
	uint16_t uniqifier = 0;
	bool hadCreated = false;
	uint64_t baseFrame = 0;
	// Compared with what the id names now, never followed.
	const sync::SyncEntityState* record = nullptr;
};

struct FrameDeletion
{
	// outOfScope in the low byte, removeBit in the high byte.
	uint16_t flags = 0;
	uint32_t key = 0;
};

// What one pass sent to the client; entities ascend by object id. Its
// vectors hold nothing in place: a client keeps hundreds of frame states,
// most of them empty (an idle client's, or one whose scope is empty), and
// room in place would be taken by every one of them. Their room comes from
// the resource and is kept when they are cleared, so a slot reused for a
// later frame, or a tick's scratch state, allocates nothing once it has
// grown to the scope's size.
struct FrameState
{
	using allocator_type = std::pmr::polymorphic_allocator<>;

	explicit FrameState(const allocator_type& resource) : entities(resource), deletions(resource) {}

	using Entities = std::pmr::vector<FrameEntity>;
	using Deletions = std::pmr::vector<FrameDeletion>;
	Entities entities;
	Deletions deletions;
};

// A client gets a frame state every pass and forgets the oldest once it
// holds a window of them, or one its acknowledgement names: the states lie
// in a ring of slots by frame, and a forgotten slot keeps the room its
// vectors grew to for a later frame. So a pass in the steady state neither
// allocates nor rebalances a tree, where a map would do both every pass
// for every client. The ring first has room for the window of a client
// that is heard from, and makes its slots as frames first reach them, so
// that it takes its memory over the passes as a map would. It grows (by
// half, at once) when a new frame would land on a slot still held, up to
// kRingFrames frames from the oldest held: a frame older than that (one a
// client never acknowledged while it acknowledged all after it, so that no
// window forgets it) moves to a map of its own.
//
// What the ring takes is also bounded in bytes (FitWithin): a client that
// goes silent would otherwise keep a state of its whole scope for each of
// thousands of passes. Past the bound the room of forgotten slots goes
// first, then the oldest frames, their room with them; the newest frame is
// always kept. A frame forgotten that way (pruned) was never acknowledged:
// the removals it carried are kept apart, a bounded few, for a client that
// later says it lost it. No lock of its own: the client's dataMutex guards
// it.
class FrameStateRing
{
public:
	// The frames a client's ticks keep: of a client heard from in the last
	// five seconds, and of one silent for longer.
	static constexpr uint64_t kHeardWindow = 650;
	static constexpr uint64_t kSilentWindow = 4000;
	static constexpr int64_t kHeardWithinMs = 5000;

	// The window of a client last heard from `silentMs` ago; a sighting
	// after the pass began (a negative time) is one of a client heard from.
	static constexpr uint64_t WindowFor(int64_t silentMs)
	{
		return silentMs <= kHeardWithinMs ? kHeardWindow : kSilentWindow;
	}
	// The heard window, and a few.
	static constexpr uint64_t kFirstFrames = kHeardWindow + 6;
	static constexpr uint64_t kRingFrames = 4096;
	static_assert(kRingFrames > kSilentWindow);
	// The removals of pruned frames kept for a client that lost them; the
	// oldest go first. A client has a few dozen entities leave its scope
	// in a stall of a minute.
	static constexpr size_t kPrunedDeletions = 4096;

	struct PrunedDeletion
	{
		uint64_t frame = 0;
		FrameDeletion deletion;
	};

	explicit FrameStateRing(std::pmr::memory_resource* resource)
	    : m_resource(resource), m_outliers(resource), m_prunedDeletions(resource)
	{
	}

	size_t size() const { return m_held + m_outliers.size(); }
	bool Contains(uint64_t frame) const { return Find(frame) != nullptr; }

	// The frame's state; null when the ring does not hold it.
	FrameState* Find(uint64_t frame);
	const FrameState* Find(uint64_t frame) const;

	// Holds the frame, which is later than every frame held, with a copy of
	// the state; false (and nothing held) when it is not later.
	bool Add(uint64_t frame, const FrameState& state);

	// Forgets an acknowledged frame, if held.
	void Forget(uint64_t frame);
	// Forgets a frame, if held, that goes unacknowledged.
	void Prune(uint64_t frame);

	// Makes the ring, with the frame's state of `entities` and `deletions`
	// added, take at most `budget` bytes, as far as pruning every frame
	// held can.
	void FitWithin(size_t budget, uint64_t frame, size_t entities, size_t deletions);
	// Gives back the slots of a ring far longer than the frames it holds:
	// the length a silent client's frames made it.
	void ShrinkToHeld();

	// Whether the ring was ever given the frame (it may be forgotten now).
	bool WasSent(uint64_t frame) const { return m_everAdded && frame >= m_firstAdded && frame <= m_lastAdded; }
	// Whether the frame was pruned, or lies before a frame that was: an
	// acknowledgement of it finds nothing to confirm.
	bool WasPruned(uint64_t frame) const
	{
		return m_everPruned && WasSent(frame) && frame <= m_prunedThrough && !Contains(frame);
	}

	// Calls visit(deletion) for each removal of a pruned frame from
	// `from` on, and forgets them all.
	template <typename Visit>
	void TakePrunedDeletions(uint64_t from, const Visit& visit)
	{
		for (size_t i = 0; i < m_prunedDeletions.size(); ++i)
		{
			const PrunedDeletion& pruned = m_prunedDeletions[(m_prunedStart + i) % m_prunedDeletions.size()];
			if (pruned.frame >= from)
			{
				visit(pruned.deletion);
			}
		}
		m_prunedDeletions.clear();
		m_prunedStart = 0;
	}

	// Calls visit(frame, state) for each frame held after `after`, oldest
	// first.
	template <typename Visit>
	void ForEachAfter(uint64_t after, const Visit& visit)
	{
		for (auto outlier = m_outliers.upper_bound(after); outlier != m_outliers.end(); ++outlier)
		{
			visit(outlier->first, outlier->second);
		}
		if (m_held == 0)
		{
			return;
		}
		for (uint64_t frame = std::max(after + 1, m_oldest); frame <= m_newest; ++frame)
		{
			if (FrameState* state = Find(frame))
			{
				visit(frame, *state);
			}
		}
	}

	// Calls visit(frame, state) for each frame held, in no order.
	template <typename Visit>
	void ForEach(const Visit& visit) const
	{
		for (const auto& [frame, state] : m_outliers)
		{
			visit(frame, state);
		}
		for (const Slot& slot : m_slots)
		{
			if (slot.held)
			{
				visit(slot.frame, slot.state);
			}
		}
	}

	// What the ring takes: its slots, the room their vectors keep, held or
	// not, the old frames apart and the removals kept of pruned ones.
	size_t MemoryBytes() const;

private:
	struct Slot
	{
		explicit Slot(std::pmr::memory_resource* resource) : state(FrameState::allocator_type(resource)) {}

		uint64_t frame = 0;
		bool held = false;
		FrameState state;
	};

	static size_t RoomOf(const FrameState& state)
	{
		return state.entities.capacity() * sizeof(FrameEntity) + state.deletions.capacity() * sizeof(FrameDeletion);
	}

	size_t IndexOf(uint64_t frame) const { return size_t((frame - m_base) % m_frames); }
	// The frame's slot, made if it is not yet.
	Slot& SlotFor(uint64_t frame);
	bool SlotHolds(uint64_t frame) const
	{
		const size_t index = IndexOf(frame);
		return index < m_slots.size() && m_slots[index].held && m_slots[index].frame == frame;
	}
	// The bytes of slots that adding the frame would make room for.
	size_t SlotBytesToAdd(uint64_t frame) const;
	// Makes room for frames from the oldest held to `frame`, after moving
	// those more than kRingFrames before it to the outliers.
	void Grow(uint64_t frame);
	// Moves the held slots into a ring of this many frames.
	void Relayout(uint64_t frames);
	// The ring's oldest and newest after its oldest (or newest) frame left.
	void NarrowHeld();
	// Lets a held frame go; a pruned one leaves its removals behind.
	void Let(uint64_t frame, bool pruned);
	// Frees the room of an unheld slot.
	void Release(size_t index);
	// Gives the slot the frame lands on the donor's room, where its own is
	// too small for the state and the donor's is not.
	void TakeDonorRoom(size_t index, const FrameState& state);
	// The slot an Add of the frame lands on; kNoDonor when the ring must
	// grow for it.
	size_t LandingIndex(uint64_t frame) const;
	// The room of the slot, when it is unheld; 0 for kNoDonor.
	size_t UnheldRoomAt(size_t index) const;
	// The room an Add of the frame can take over.
	size_t ReusableRoom(uint64_t frame) const;
	// The oldest frame held; the ring holds one.
	uint64_t Oldest() const { return m_outliers.empty() ? m_oldest : m_outliers.begin()->first; }

	std::pmr::memory_resource* m_resource;
	// Frame f lies in slot (f - m_base) % m_frames; the slots up to the
	// highest index a frame reached are made.
	std::vector<Slot> m_slots;
	uint64_t m_frames = kFirstFrames;
	uint64_t m_base = 0;
	size_t m_held = 0;
	// Of the frames the ring holds; meaningful while m_held > 0.
	uint64_t m_oldest = 0;
	uint64_t m_newest = 0;
	// Each older than every frame of the ring.
	std::pmr::map<uint64_t, FrameState> m_outliers;
	// The room of every state's vectors, and of those of unheld slots.
	size_t m_room = 0;
	size_t m_unheldRoom = 0;
	// The first and last frame ever added, and the newest pruned.
	bool m_everAdded = false;
	uint64_t m_firstAdded = 0;
	uint64_t m_lastAdded = 0;
	bool m_everPruned = false;
	uint64_t m_prunedThrough = 0;
	// A ring of its own, oldest at m_prunedStart once it is full: a queue
	// that takes and frees a block every few frames would touch new pages
	// of a pool in every pass.
	std::pmr::vector<PrunedDeletion> m_prunedDeletions;
	size_t m_prunedStart = 0;
	// The slot let go last, unheld: a frame whose own slot has too little
	// room takes its room instead of allocating, so that a ring at its
	// bound in bytes moves room from the frame it prunes to the frame it
	// adds (a pool would hand out a block it never touched for each).
	static constexpr size_t kNoDonor = SIZE_MAX;
	size_t m_donor = kNoDonor;
};
}
