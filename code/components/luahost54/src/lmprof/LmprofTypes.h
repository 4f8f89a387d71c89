#pragma once

// The profiler state of the lmprof module and the data its hooks fill: the
// modes, state flags and options as bits, the function records with their
// hash table, and the per-coroutine call stacks. The runtime's script
// profiling drives a state of this kind in callback mode; the script-facing
// module builds on the same state.
//
// Threads: one Lua state, on the thread that runs it; nothing here locks.

#include "lua.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ky::lmprof
{
namespace mode
{
constexpr uint32_t kTime = 0x1;
constexpr uint32_t kInstrument = 0x2;
constexpr uint32_t kSample = 0x4;
constexpr uint32_t kMemory = 0x8;
constexpr uint32_t kTrace = 0x10;
constexpr uint32_t kLines = 0x20;
constexpr uint32_t kSingleThread = 0x40;
// Used only by the runtime's integration; no name.
constexpr uint32_t kCallback = 0x80;
}

namespace state
{
constexpr uint32_t kPersistent = 0x1;
constexpr uint32_t kStarting = 0x2;
constexpr uint32_t kRunning = 0x4;
constexpr uint32_t kError = 0x8;
constexpr uint32_t kIgnoreAlloc = 0x10;
constexpr uint32_t kIgnoreNext = 0x20;
constexpr uint32_t kRestoreGc = 0x40;
constexpr uint32_t kPaused = 0x80;
constexpr uint32_t kRuntimeOwned = 0x80000000u;
}

namespace option
{
constexpr uint32_t kDisableGc = 0x1;
constexpr uint32_t kReinitClock = 0x2;
constexpr uint32_t kMicro = 0x4;
constexpr uint32_t kInstructions = 0x8;
constexpr uint32_t kLoadStack = 0x10;
constexpr uint32_t kMismatch = 0x20;
constexpr uint32_t kCompressGraph = 0x40;
constexpr uint32_t kGcCount = 0x80;
constexpr uint32_t kVerbose = 0x1000;
constexpr uint32_t kOutputString = 0x2000;
constexpr uint32_t kHashSize = 0x40000;
constexpr uint32_t kLineFrequency = 0x80000;
constexpr uint32_t kCounterFrequency = 0x200000;
constexpr uint32_t kIgnoreYield = 0x400000;
constexpr uint32_t kProcess = 0x800000;
constexpr uint32_t kUrl = 0x1000000;
constexpr uint32_t kName = 0x2000000;
constexpr uint32_t kDrawFrame = 0x4000000;
constexpr uint32_t kSplit = 0x8000000;
constexpr uint32_t kTracing = 0x10000000;
constexpr uint32_t kPageLimit = 0x20000000;
constexpr uint32_t kCompress = 0x40000000;
constexpr uint32_t kThreshold = 0x80000000u;
// reinit_clock, load_stack and compress_graph.
constexpr uint32_t kDefaults = 0x52;
}

namespace record_flag
{
constexpr uint32_t kRoot = 0x2;
constexpr uint32_t kCFunction = 0x4;
constexpr uint32_t kIgnored = 0x8;
}

// Identities 0 to 3 double as the built-in functions.
constexpr uint64_t kRootIdentity = 0;
constexpr uint64_t kGcIdentity = 2;
constexpr uint64_t kUnknownIdentity = 3;

struct Record
{
	uint64_t id = 0;
	uint64_t identity = 0;
	uint64_t parentKey = 0;
	int32_t parentLine = 0;
	uint32_t flags = 0;
	std::optional<std::string> name;
	std::string nameKind;
	std::string what;
	std::string source;
	int32_t currentLine = 0;
	int32_t lineDefined = 0;
	int32_t lastLineDefined = 0;
	uint8_t upvalues = 0;
	uint8_t parameters = 0;
	uint8_t isVararg = 0;
	uint8_t isTailCall = 0;
	uint16_t firstTransferred = 0;
	uint16_t transferredCount = 0;
	std::string shortSource;
	uint64_t count = 0;
	uint64_t time = 0;
	uint64_t allocated = 0;
	uint64_t deallocated = 0;
	uint64_t totalTime = 0;
	uint64_t totalAllocated = 0;
	uint64_t totalDeallocated = 0;
	std::vector<uint64_t> lineCounters;

	bool Ignored() const { return (flags & record_flag::kIgnored) != 0; }
};

// Chains with move-to-front on every hit; a bucket count of 1 to 1031.
class RecordTable
{
public:
	explicit RecordTable(size_t buckets) : m_buckets(buckets) {}

	// The record of the key, or null.
	Record* Find(uint64_t identity, uint64_t parentKey, int32_t parentLine);
	Record* Insert(std::unique_ptr<Record> record);

	template<typename F>
	void ForEach(F&& function) const
	{
		for (const auto& bucket : m_buckets)
		{
			for (const Node* node = bucket.get(); node; node = node->next.get())
			{
				function(*node->record);
			}
		}
	}

	// The number of records in each bucket's chain.
	std::vector<size_t> ChainLengths() const
	{
		std::vector<size_t> lengths;
		for (const auto& bucket : m_buckets)
		{
			size_t length = 0;
			for (const Node* node = bucket.get(); node; node = node->next.get())
			{
				++length;
			}
			lengths.push_back(length);
		}
		return lengths;
	}

private:
	struct Node
	{
		std::unique_ptr<Record> record;
		std::unique_ptr<Node> next;
	};

	size_t Bucket(uint64_t identity, uint64_t parentKey, int32_t parentLine) const;

	std::vector<std::unique_ptr<Node>> m_buckets;
};

// The measurement of one moment: the ids written into events and frames
// and the time, allocation and hook-cost counters.
struct Measure
{
	uint64_t processId = 1;
	uint64_t threadId = 1;
	uint64_t time = 0;
	uint64_t allocated = 0;
	uint64_t deallocated = 0;
	uint64_t overhead = 0;
};

struct Event;

// One call on a thread stack. Graph stacks use the enter and child sums,
// trace stacks the measure and the enter event.
struct Frame
{
	uint8_t tail = 0;
	uint32_t line = 0;
	Record* record = nullptr;
	Event* enterEvent = nullptr;
	Measure measure;
	uint64_t hookTime = 0;
	uint64_t enterTime = 0;
	uint64_t enterAllocated = 0;
	uint64_t enterDeallocated = 0;
	uint64_t childTime = 0;
	uint64_t childAllocated = 0;
	uint64_t childDeallocated = 0;
};

constexpr size_t kStackCapacity = 1024;

struct Stack
{
	uint8_t traceFlag = 0;
	uint64_t threadId = 0;
	size_t top = 0;
	std::array<Frame, kStackCapacity> frames{};

	bool Full() const { return top >= kStackCapacity; }
	Frame* Top() { return top ? &frames[top - 1] : nullptr; }
};

struct State;

using ScopeCallback = int (*)(lua_State* L, State* S, uint64_t processId, uint64_t threadId, int enter);
using RoutineCallback = int (*)(lua_State* L, State* S, Frame* frame, int enter);
using SampleCallback = int (*)(lua_State* L, State* S, Frame* frame, int line);
using FreeCallback = void (*)(lua_State* L, void* context);
using ErrorCallback = void (*)(lua_State* L, State* S, const char* format, const char* argument);
using Clock = uint64_t (*)();

struct State
{
	uint32_t mode = 0;
	uint32_t options = 0;
	uint32_t state = 0;
	Clock clock = nullptr;
	ErrorCallback errorCallback = nullptr;
	lua_Alloc savedAllocator = nullptr;
	void* savedAllocatorData = nullptr;
	uint64_t yieldIdentity = 0;
	lua_Hook hook = nullptr;
	int hookMask = 0;
	int hookCount = 0;
	lua_State* mainThread = nullptr;
	uint64_t configuredProcessId = 1;
	uint64_t configuredThreadId = 3;
	// The current ids, time and counters.
	Measure now;
	lua_State* currentThread = nullptr;
	Stack* currentStack = nullptr;
	uint64_t stackCounter = 0;
	int32_t instructions = 0;
	uint64_t instructionCount = 0;
	uint64_t hashSize = 257;
	uint64_t calibration = 0;
	std::optional<std::string> url;
	std::optional<std::string> name;
	uint64_t pageLimit = 0;
	// The counter frequency; the runtime's integration counts its memory
	// samples down in it.
	int64_t counterFrequency = 20;
	uint64_t threshold = 1;
	uint64_t nextRecordId = 0;
	std::unique_ptr<RecordTable> records;
	void* context = nullptr;
	ScopeCallback scopeCallback = nullptr;
	RoutineCallback routineCallback = nullptr;
	SampleCallback sampleCallback = nullptr;
	FreeCallback freeCallback = nullptr;

	bool Has(uint32_t bits) const { return (state & bits) != 0; }
	bool HasMode(uint32_t bits) const { return (mode & bits) != 0; }
	bool HasOption(uint32_t bits) const { return (options & bits) != 0; }
	bool TraceOrCallback() const { return HasMode(mode::kTrace | mode::kCallback); }
};
}
