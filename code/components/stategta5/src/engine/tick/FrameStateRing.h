#pragma once

// ky::FrameState: what one world tick pass sent to a client; and
// ky::FrameStateRing, the frame states a client holds, by frame.

#include "stategta5/src/records/Pool.h"

#include <algorithm>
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
// window forgets it) moves to a map of its own. No lock of its own: the
// client's dataMutex guards it.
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

	explicit FrameStateRing(std::pmr::memory_resource* resource) : m_resource(resource), m_outliers(resource) {}

	size_t size() const { return m_held + m_outliers.size(); }
	bool Contains(uint64_t frame) const { return Find(frame) != nullptr; }

	// The frame's state; null when the ring does not hold it.
	FrameState* Find(uint64_t frame);
	const FrameState* Find(uint64_t frame) const;

	// Holds the frame, which is later than every frame held, with a copy of
	// the state; false (and nothing held) when it is not later.
	bool Add(uint64_t frame, const FrameState& state);

	// Forgets the frame, if held.
	void Forget(uint64_t frame);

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

	// The ring's slots and the room their vectors keep, held or not.
	size_t MemoryBytes() const;

private:
	struct Slot
	{
		explicit Slot(std::pmr::memory_resource* resource) : state(FrameState::allocator_type(resource)) {}

		uint64_t frame = 0;
		bool held = false;
		FrameState state;
	};

	size_t IndexOf(uint64_t frame) const { return size_t((frame - m_base) % m_frames); }
	// The frame's slot, made if it is not yet.
	Slot& SlotFor(uint64_t frame);
	bool SlotHolds(uint64_t frame) const
	{
		const size_t index = IndexOf(frame);
		return index < m_slots.size() && m_slots[index].held && m_slots[index].frame == frame;
	}
	// Makes room for frames from the oldest held to `frame`, after moving
	// those more than kRingFrames before it to the outliers.
	void Grow(uint64_t frame);
	// Moves the held slots into a ring of this many frames.
	void Relayout(uint64_t frames);
	// The ring's oldest and newest after its oldest (or newest) frame left.
	void NarrowHeld();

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
};
}
