/*
 * Queues removals, creates and syncs of entities for one client as a linked list of pooled
 * commands, and later writes them out as packed clone packets. The Queue functions only record a
 * writer function and its payload; RunCommandList runs the writers in queue order on the calling
 * thread, against that thread's own buffers. An entity's tree is first written to a scratch
 * buffer, so its length is known before its header goes into the clone buffer, which is flushed
 * whenever the next record might not fit. A list can be run once: its commands are released as
 * they run.
 */
#include "SyncCommands.h"
#include "GameTraits.h"

#include "CloneFlush.h"
#include "ServerGameState.h"
#include "TandemLog.h"

#include "Hashing.h"
#include "SyncTreeBase.h"

#include <new>

namespace ky::sync
{
sync_command_pool syncCommandPool;
sync_command_list_pool syncCommandListPool;

namespace
{
constexpr uint32_t kPackedClones = HashString("msgPackedClones");
static_assert(kPackedClones == 0x81e1c835);

enum CloneOutputKind : uint32_t
{
	kOutCreate = 1,
	kOutSync = 2,
	kOutRemove = 3,
	kOutTime = 5,
};

constexpr size_t kCloneBufferBytes = 16384;
constexpr size_t kScratchBytes = kScratchBits / 8;
// The header bits of a create with 16-bit object ids, asked of the flush
// before every create or sync whatever the mode.
constexpr uint64_t kCreateHeaderBits = 195;
constexpr uint64_t kRemovalBits = 36;
constexpr uint64_t kTimeBits = 67;
}

// One per thread that runs command lists; between two runs it holds no
// client and an empty stream.
struct SyncCommandState
{
	BitBuffer cloneBuffer{kCloneBufferBytes};
	BitBuffer scratch{kScratchBytes};
	BitBuffer followUpScratch{kScratchBytes};
	uint64_t frameIndex = 0;
	ClientRef client;
	// The time is written once per run, not once per packet, and only ahead of the first create or
	// sync.
	bool hadTime = false;
	uint32_t fragments = 0;

	void Flush(bool final)
	{
		FlushCloneBuffer(cloneBuffer, kPackedClones, frameIndex, client, &fragments, final);
	}

	void MaybeFlush(uint64_t bits)
	{
		MaybeFlushCloneBuffer(cloneBuffer, kPackedClones, frameIndex, client, bits, &fragments);
	}

	void WriteTimeOnce(uint64_t now)
	{
		if (hadTime)
		{
			return;
		}
		MaybeFlush(kTimeBits);
		cloneBuffer.WriteBits(3, kOutTime);
		// Low half first, unlike the base frame, whose high half goes first.
		cloneBuffer.WriteBits(32, uint32_t(now));
		cloneBuffer.WriteBits(32, uint32_t(now >> 32));
		hadTime = true;
	}
};

namespace
{
thread_local SyncCommandState t_commandState;

// The tree's output for the client into the scratch buffer, or false when
// the tree wrote nothing or more than the scratch holds (the entity is then
// left out of this pass).
bool UnparseInto(BitBuffer& scratch, SyncEntityState& entity, uint32_t syncType, uint64_t baseFrame, int32_t slot,
                 bool scriptNodesOnly)
{
	scratch.SetCurrentBit(0);
	SyncUnparseState unparse;
	unparse.buffer = &scratch;
	unparse.syncType = int32_t(syncType);
	unparse.lastFrameIndex = baseFrame;
	unparse.clientSlot = slot;
	unparse.scriptNodesOnly = scriptNodesOnly;
	if (!entity.syncTree || !entity.syncTree->Unparse(unparse))
	{
		return false;
	}
	// The length counts one byte past the last full one, so output that exactly fills the scratch
	// is refused too.
	if (unparse.overflowed || uint32_t(scratch.GetCurrentBit()) / 8 + 1 > kScratchBytes)
	{
		TraceTandem("skipping entity %d for this pass: its tree output exceeds %d bits\n", entity.objectId,
		            kScratchBits);
		return false;
	}
	// The length takes the whole last byte: the bits past the output are
	// cleared, not left from an earlier entity.
	uint32_t last = uint32_t(scratch.GetCurrentBit()) / 8;
	// With 13 bits written, the last byte is 1 and the mask is 0xF8, which keeps its top 5 bits;
	// with 16, byte 2 is cleared whole.
	scratch.GetData()[last] &= uint8_t(0xFF00 >> (scratch.GetCurrentBit() % 8));
	return true;
}

void WriteData(BitBuffer& out, const BitBuffer& scratch, uint32_t length)
{
	out.WriteBits(12, length);
	out.WriteBitArray(scratch.GetData(), int(length * 8));
}

void WriteRemoval(SyncCommandState& state, const SyncCommandPayload& payload)
{
	state.MaybeFlush(kRemovalBits);
	state.cloneBuffer.WriteBits(3, kOutRemove);
	// Only bit 8 of the flags travels: 0x100 sends 1, 0x0FF sends 0.
	state.cloneBuffer.WriteBits(1, payload.removalFlags >> 8);
	state.cloneBuffer.WriteBits(13, payload.objectId);
	state.cloneBuffer.WriteBits(16, payload.uniqifier);
}

void WriteCreateOrSync(SyncCommandState& state, const SyncCommandPayload& payload)
{
	SyncEntityState& entity = *payload.entity;
	ClientRef owner = entity.GetOwner();
	if (!owner || !state.client->HasSlotId())
	{
		return;
	}
	int32_t slot = int32_t(state.client->GetSlotId());
	if (!UnparseInto(state.scratch, entity, payload.syncType, payload.baseFrame, slot, false))
	{
		return;
	}
	state.WriteTimeOnce(payload.now);
	if (payload.syncType == kOutSync)
	{
		// Recorded only once the tree has produced output, so an entity left out of this pass is
		// not noted as sent.
		SentFrames& frames = *payload.sentFrames;
		(payload.engine->syncStyle.load() == 0 ? frames.sent : frames.preSent) = payload.entityFrame;
	}
	uint32_t length = uint32_t(state.scratch.GetCurrentBit()) / 8 + 1;
	if (payload.syncType == kOutSync && payload.forced && owner == state.client)
	{
		// A forced sync to the entity's own owner carries the header and no tree data; the output
		// above still decides whether it is sent at all.
		length = 0;
	}
	// Asked before the record's first bit, so that no record is split between two packets. For 100
	// bits of tree output the length is 13 bytes, and 8 * 13 + 195 = 299 bits are asked for.
	state.MaybeFlush(8 * uint64_t(length) + kCreateHeaderBits);

	BitBuffer& out = state.cloneBuffer;
	out.WriteBits(3, payload.syncType);
	out.WriteBits(13, entity.objectId);
	out.WriteBits(16, owner->GetNetId());
	if (payload.syncType == kOutCreate)
	{
		out.WriteBits(game::Traits::kTypeFieldBits, uint32_t(entity.type));
		out.WriteBits(32, entity.creationToken);
	}
	out.WriteBits(16, entity.uniqifier);
	out.WriteBits(32, uint32_t(payload.baseFrame >> 32));
	out.WriteBits(32, uint32_t(payload.baseFrame));
	out.WriteBits(32, payload.syncType == kOutCreate ? uint32_t(payload.now) : entity.timestamp);
	WriteData(out, state.scratch, length);
}

void WriteFollowUpSync(SyncCommandState& state, const SyncCommandPayload& payload)
{
	SyncEntityState& entity = *payload.entity;
	ClientRef owner = entity.GetOwner();
	if (!owner || !state.client->HasSlotId())
	{
		return;
	}
	// The whole of what a creation body cannot carry: the script-gated nodes.
	if (!UnparseInto(state.followUpScratch, entity, kOutSync, 0, int32_t(state.client->GetSlotId()), true))
	{
		return;
	}
	state.WriteTimeOnce(payload.now);
	uint32_t length = uint32_t(state.followUpScratch.GetCurrentBit()) / 8 + 1;
	state.MaybeFlush(8 * uint64_t(length) + kCreateHeaderBits);

	BitBuffer& out = state.cloneBuffer;
	out.WriteBits(3, kOutSync);
	out.WriteBits(13, entity.objectId);
	out.WriteBits(16, owner->GetNetId());
	// Every bit of the uniqifier is inverted, so 0x1234 goes out as 0xEDCB and never equals the
	// one the creation carried.
	out.WriteBits(16, uint16_t(~entity.uniqifier));
	out.WriteBits(32, 0);
	out.WriteBits(32, 0);
	// One past the timestamp of a creation queued with the same time.
	out.WriteBits(32, uint32_t(payload.now) + 1);
	WriteData(out, state.followUpScratch, length);
}

SyncCommandPayload& Append(SyncCommandList& list, SyncCommand::Writer writer)
{
	auto* command = new (syncCommandPool.Allocate()) SyncCommand();
	command->writer = writer;
	if (list.last)
	{
		list.last->next = command;
	}
	else
	{
		list.first = command;
	}
	list.last = command;
	return command->payload;
}

void ReleaseCommand(SyncCommand* command)
{
	command->~SyncCommand();
	syncCommandPool.Release(command);
}
}

// Releases the commands of a list that was never run; RunCommandList empties the list first, so
// nothing is released twice.
SyncCommandList::~SyncCommandList()
{
	while (first)
	{
		SyncCommand* next = first->next;
		ReleaseCommand(first);
		first = next;
	}
}

void ReleaseCommandList::operator()(SyncCommandList* list) const
{
	// The list was built in pool memory by placement new, so its destructor is called by hand
	// before the slot goes back.
	list->~SyncCommandList();
	syncCommandListPool.Release(list);
}

CommandListHolder MakeCommandList(uint64_t frameIndex)
{
	auto* list = new (syncCommandListPool.Allocate()) SyncCommandList();
	list->frameIndex = frameIndex;
	return CommandListHolder(list);
}

void QueueRemoval(SyncCommandList& list, ServerGameState* engine, uint16_t objectId, uint16_t uniqifier,
                  uint16_t removalFlags)
{
	SyncCommandPayload& payload = Append(list, &WriteRemoval);
	payload.engine = engine;
	payload.objectId = objectId;
	payload.uniqifier = uniqifier;
	payload.removalFlags = removalFlags;
}

void QueueCreateOrSync(SyncCommandList& list, ServerGameState* engine, const SyncEntityRef& entity,
                       SentFrames& sentFrames, uint32_t syncType, uint64_t baseFrame, uint64_t entityFrame,
                       uint64_t now, bool forced)
{
	SyncCommandPayload& payload = Append(list, &WriteCreateOrSync);
	payload.engine = engine;
	payload.entity = entity;
	// Kept as a pointer: the caller's SentFrames must outlive the run of the list.
	payload.sentFrames = &sentFrames;
	payload.syncType = syncType;
	payload.baseFrame = baseFrame;
	payload.entityFrame = entityFrame;
	payload.now = now;
	payload.forced = forced;
}

void QueueFollowUpSync(SyncCommandList& list, ServerGameState* engine, const SyncEntityRef& entity, uint64_t now)
{
	SyncCommandPayload& payload = Append(list, &WriteFollowUpSync);
	payload.engine = engine;
	payload.entity = entity;
	payload.syncType = kOutSync;
	payload.now = now;
}

// The client must not be null: the writers and the final flush use it unchecked.
void RunCommandList(SyncCommandList& list, const ClientRef& client)
{
	SyncCommandState& state = t_commandState;
	state.frameIndex = list.frameIndex;
	state.client = client;
	state.fragments = 0;
	SyncCommand* command = list.first;
	list.first = list.last = nullptr;
	while (command)
	{
		SyncCommand* next = command->next;
		command->writer(state, command->payload);
		ReleaseCommand(command);
		command = next;
	}
	// Sent even when no command wrote anything: the client then gets a packet with only the end
	// command, marked final.
	state.Flush(true);
	state.cloneBuffer.SetCurrentBit(0);
	state.frameIndex = 0;
	state.client = {};
	state.hadTime = false;
}
}
