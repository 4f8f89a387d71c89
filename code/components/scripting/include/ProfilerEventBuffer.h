#pragma once

// The profiler's record buffer: append-only, lock-free, and readable while
// other threads append. An atomic counter hands out slot indexes; a slot is
// published by its ready flag only after its record is fully written, so a
// reader never copies a half-written record. Slots live in chunks of
// doubling size (chunk k holds 1024 << k records), made on first use and
// never moved, so a record's address stays fixed for the buffer's life.
// Chunks are anonymous mappings: zeroed (every ready flag false) and
// committed page by page as records arrive, so a thread that loses the race
// to make a chunk gives back an untouched mapping. Each slot fills its own
// cache lines, so neighbouring appenders do not share one.
//
// Threads: Append and ForEach from any thread, a reader
// seeing the records published before it reached them. A buffer is never
// cleared: the profiler swaps in a fresh one for every recording.

#include "KyExport.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>

namespace ky
{
enum class ProfilerEventType : int32_t
{
	BeginTick = 0,
	EnterResource = 1,
	ExitResource = 2,
	EnterScope = 3,
	ExitScope = 4,
	EndTick = 5,
};

// Tracks of the records the profiler itself makes; script threads of
// profiled resources get ids from kFirstScriptThread upwards.
constexpr int32_t kFrameTrack = 1;
constexpr int32_t kMainScriptTrack = 2;
constexpr int32_t kFirstScriptThread = 3;

struct ProfilerEvent
{
	int32_t threadId = 0;
	int32_t type = 0;
	uint64_t time = 0;
	std::string name;
	std::string why;
	int64_t heapSize = 0;

	bool operator==(const ProfilerEvent&) const = default;
};

class KY_EXPORT ProfilerEventBuffer
{
public:
	ProfilerEventBuffer();
	~ProfilerEventBuffer();

	ProfilerEventBuffer(const ProfilerEventBuffer&) = delete;
	ProfilerEventBuffer& operator=(const ProfilerEventBuffer&) = delete;

	void Append(ProfilerEvent&& event);

	// Reads the number of records handed out once and calls the function for
	// each of them in index order, stopping at the first one not yet
	// published. Returns the number visited.
	size_t ForEach(const std::function<void(const ProfilerEvent&)>& function) const;

private:
	// Raw storage: the record is constructed in place when written.
	struct alignas(64) Slot
	{
		alignas(ProfilerEvent) unsigned char storage[sizeof(ProfilerEvent)];
		bool ready;

		ProfilerEvent& Event() { return *std::launder(reinterpret_cast<ProfilerEvent*>(storage)); }
		const ProfilerEvent& Event() const
		{
			return *std::launder(reinterpret_cast<const ProfilerEvent*>(storage));
		}
	};

	static constexpr size_t kFirstChunkBits = 10;
	static constexpr size_t kChunkCount = 40;

	Slot& SlotAt(uint64_t index);
	const Slot* PublishedSlot(uint64_t index) const;

	std::atomic<uint64_t> m_reserved{0};
	std::array<std::atomic<Slot*>, kChunkCount> m_chunks{};

	static Slot* MapChunk(size_t slots);
	static void UnmapChunk(Slot* chunk, size_t slots);
};
}
