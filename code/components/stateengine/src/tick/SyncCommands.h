#pragma once

// The clone output of one client and pass: a list of commands (removals,
// creations and syncs, and the follow-up sync of every creation), each a
// writer with its payload, run once on the calling thread's writer state and
// sent as msgPackedClones frames. Commands and lists come from pools that
// grow in large blocks; a list returns its commands as it runs them.
//
// Threads: lists are made and run on the task-pool threads of the per-client
// tick; each thread has its own writer state and scratch buffers. A long
// list has its tree outputs made on the pool before it runs, in order, on
// the thread that runs it.

#include "BitBuffer.h"
#include "clients/Client.h"
#include "stateengine/src/records/Pool.h"

#include <cstdint>
#include <memory>

namespace ky
{
class ServerGameState;
struct SentFrames;
}

namespace ky::sync
{
struct SyncCommandState;

// A tree output made before its list ran (a long list's, on the task pool):
// `bits` of it from `data`, which is null when the tree gave none.
struct PreparedOutput
{
	bool made = false;
	const uint8_t* data = nullptr;
	uint32_t bits = 0;
};

// The payload of every command kind: a removal uses the ids and flags, a
// create or sync (and a follow-up) the entity and frames. The entity and
// sentFrames are those of the client's entry for the entity, which stays in
// place and keeps the record alive until the list has run: while a client's
// tick runs, only that tick changes the shape of its entries, and it runs
// its list before it returns. No count is taken on a record that every
// client with it in scope queues in the same pass.
struct SyncCommandPayload
{
	ServerGameState* engine = nullptr;
	SyncEntityState* entity = nullptr;
	SentFrames* sentFrames = nullptr;
	uint16_t objectId = 0;
	uint16_t uniqifier = 0;
	uint16_t removalFlags = 0;
	uint32_t syncType = 0;
	uint64_t baseFrame = 0;
	uint64_t entityFrame = 0;
	uint64_t now = 0;
	bool forced = false;
	PreparedOutput prepared;
};

struct SyncCommand
{
	using Writer = void (*)(SyncCommandState& state, const SyncCommandPayload& payload);

	Writer writer = nullptr;
	SyncCommandPayload payload;
	SyncCommand* next = nullptr;
};

struct SyncCommandList
{
	uint64_t frameIndex = 0;
	SyncCommand* last = nullptr;
	SyncCommand* first = nullptr;
	// The commands queued that ask the tree for output (all but removals):
	// a short list runs without first looking for them.
	size_t treeOutputs = 0;

	// Unrun commands go back to their pool.
	~SyncCommandList();
};

// Blocks of 4, 16, 64, 256 MiB, then 1024 MiB.
using sync_command_pool = object_pool<SyncCommand, 4194304, 4, 2>;
// Blocks of 512 KiB, 1, 2, 4, 8 MiB, then 16 MiB.
using sync_command_list_pool = object_pool<SyncCommandList, 524288, 5, 1>;

extern sync_command_pool syncCommandPool;
extern sync_command_list_pool syncCommandListPool;

// A list of the pool, returned to it when the holder goes.
struct ReleaseCommandList
{
	void operator()(SyncCommandList* list) const;
};
using CommandListHolder = std::unique_ptr<SyncCommandList, ReleaseCommandList>;

CommandListHolder MakeCommandList(uint64_t frameIndex);

void QueueRemoval(SyncCommandList& list, ServerGameState* engine, uint16_t objectId, uint16_t uniqifier,
                  uint16_t removalFlags);
// The caller keeps the entity alive until the list has run.
void QueueCreateOrSync(SyncCommandList& list, ServerGameState* engine, const SyncEntityRef& entity,
                       SentFrames& sentFrames, uint32_t syncType, uint64_t baseFrame, uint64_t entityFrame,
                       uint64_t now, bool forced);
void QueueFollowUpSync(SyncCommandList& list, ServerGameState* engine, const SyncEntityRef& entity, uint64_t now);

// Runs every command on this thread's writer state and sends the frames to
// the client: at least one, the last marked final.
void RunCommandList(SyncCommandList& list, const ClientRef& client);

// The bits of tree output a command may carry: more is skipped and logged.
constexpr int32_t kScratchBits = 19200;
}
