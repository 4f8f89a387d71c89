#include "stateengine/src/tick/SyncCommands.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/core/GameTraits.h"

#include "stateengine/src/tick/CloneFlush.h"
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/tick/PassBytes.h"
#include "stateengine/src/core/TandemLog.h"

#include "NameHash.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/sync/WireWidth.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace ky::sync
{
sync_command_pool syncCommandPool;
sync_command_list_pool syncCommandListPool;

namespace
{
constexpr uint32_t kPackedClones = HashName("msgPackedClones", NameCase::AsWritten);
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
// A list with this many tree outputs has them made on the task pool before
// it runs: a client whose scope holds thousands of entities would otherwise
// hold the pass up on one thread while the others wait for it.
constexpr size_t kPrepareFrom = 256;
// The outputs of one task, which go into one block of bytes.
constexpr size_t kPrepareShare = 64;

// What a create or sync asks of the entity's tree.
struct OutputRequest
{
	uint32_t syncType = 0;
	uint64_t baseFrame = 0;
	bool scriptNodesOnly = false;
};

// The whole of what a creation body cannot carry: the script-gated nodes.
constexpr OutputRequest kFollowUpRequest{kOutSync, 0, true};

OutputRequest CreateOrSyncRequest(const SyncCommandPayload& payload)
{
	return {payload.syncType, payload.baseFrame, false};
}
}

// The tree outputs made for a long list before it runs, for one slot: the
// commands that ask for one, in list order, and the bytes of each share of
// them. Between two runs it holds no command and slot -1.
struct PreparedOutputs
{
	std::vector<SyncCommand*> commands;
	std::vector<OutputRequest> requests;
	std::vector<std::vector<uint8_t>> shares;
	int32_t slot = -1;
	uint64_t frame = 0;
};

// The owners of the entities a run has written, held until it ends: the
// entities in a scope belong to a few clients (a crowd of a dozen or two),
// whose counts every tick of the pass would otherwise raise and drop on
// every create and sync.
constexpr size_t kHeldOwners = 32;

// One per thread that runs command lists; between two runs it holds no
// client, no owner and an empty stream.
struct SyncCommandState
{
	BitBuffer cloneBuffer{kCloneBufferBytes};
	BitBuffer scratch{kScratchBytes};
	BitBuffer followUpScratch{kScratchBytes};
	uint64_t frameIndex = 0;
	// The caller's reference, which outlives the run: a count of our own
	// would be one more write to the client's counts' line for every tick.
	const ClientRef* client = nullptr;
	bool hadTime = false;
	uint32_t fragments = 0;
	PreparedOutputs prepared;
	std::array<ClientRef, kHeldOwners> owners;
	size_t nextOwner = 0;
	// The owners held are the first ones until the array is full: the
	// run's end lets go of those alone, and most runs (a client with
	// nothing in scope) hold none.
	size_t ownersHeld = 0;

	void Flush(bool final)
	{
		FlushCloneBuffer(cloneBuffer, kPackedClones, frameIndex, *client, &fragments, final);
	}

	void MaybeFlush(uint64_t bits)
	{
		MaybeFlushCloneBuffer(cloneBuffer, kPackedClones, frameIndex, *client, bits, &fragments);
	}

	const Client& Receiver() const { return **client; }

	void LetOwnersGo()
	{
		for (size_t i = 0; i < ownersHeld; ++i)
		{
			owners[i].reset();
		}
		ownersHeld = 0;
		nextOwner = 0;
	}

	void WriteTimeOnce(uint64_t now)
	{
		if (hadTime)
		{
			return;
		}
		MaybeFlush(kTimeBits);
		cloneBuffer.WriteBits(3, kOutTime);
		cloneBuffer.WriteBits(32, uint32_t(now));
		cloneBuffer.WriteBits(32, uint32_t(now >> 32));
		hadTime = true;
	}
};

namespace
{
thread_local SyncCommandState t_commandState;

enum class Unparsed
{
	Made,
	// The tree wrote nothing for the request.
	Nothing,
	// Longer than the scratch holds: the entity is left out of this pass.
	TooLong,
};

// The tree's output for the client into the scratch buffer.
Unparsed UnparseInto(BitBuffer& scratch, SyncEntityState& entity, const OutputRequest& request, int32_t slot)
{
	scratch.SetCurrentBit(0);
	SyncUnparseState unparse;
	unparse.buffer = &scratch;
	unparse.syncType = int32_t(request.syncType);
	unparse.lastFrameIndex = request.baseFrame;
	unparse.clientSlot = slot;
	unparse.scriptNodesOnly = request.scriptNodesOnly;
	if (!entity.syncTree || !entity.syncTree->Unparse(unparse))
	{
		return Unparsed::Nothing;
	}
	if (unparse.overflowed || uint32_t(scratch.GetCurrentBit()) / 8 + 1 > kScratchBytes)
	{
		TraceTandem("skipping entity %d for this pass: its tree output exceeds %d bits\n", entity.objectId,
		            kScratchBits);
		return Unparsed::TooLong;
	}
	// The length takes the whole last byte: the bits past the output are
	// cleared, not left from an earlier entity.
	uint32_t last = uint32_t(scratch.GetCurrentBit()) / 8;
	scratch.GetData()[last] &= uint8_t(0xFF00 >> (scratch.GetCurrentBit() % 8));
	return Unparsed::Made;
}

// A command's tree output for the slot, as the writer takes it: the one
// made before the list ran, or one made now in the scratch buffer.
struct TreeOutput
{
	const uint8_t* data = nullptr;
	uint32_t bits = 0;
};

bool SameRequest(const PassTreeOutput& kept, const OutputRequest& request)
{
	return kept.syncType == request.syncType && kept.baseFrame == request.baseFrame &&
	       kept.scriptNodesOnly == request.scriptNodesOnly;
}

// The entity's tree output for the request in the pass of `frame`: the one
// another client's tick made of it in this pass, or one made now in the
// scratch buffer (and kept for the others when this tick is the first to
// claim the entity in the pass).
std::optional<TreeOutput> PassOutputOf(ServerGameState& engine, BitBuffer& scratch, SyncEntityState& entity,
                                       const OutputRequest& request, int32_t slot, uint64_t frame)
{
	PassTreeOutput& kept = entity.passOutput;
	const uint64_t stamp = frame + 1;
	bool maker = false;
	if (kept.ready.load(std::memory_order_acquire) == stamp)
	{
		if (SameRequest(kept, request))
		{
			if (!kept.data)
			{
				return std::nullopt;
			}
			return TreeOutput{kept.data, kept.bits};
		}
	}
	else
	{
		uint64_t seen = kept.claimed.load(std::memory_order_relaxed);
		maker = seen != stamp && kept.claimed.compare_exchange_strong(seen, stamp, std::memory_order_acq_rel);
	}
	const Unparsed unparsed = UnparseInto(scratch, entity, request, slot);
	if (unparsed == Unparsed::TooLong)
	{
		return std::nullopt;
	}
	const uint32_t bits = uint32_t(scratch.GetCurrentBit());
	if (maker)
	{
		const uint8_t* copy =
		    unparsed == Unparsed::Made ? engine.passOutputBytes->local().Copy(scratch.GetData(), bits / 8 + 1) : nullptr;
		if (unparsed == Unparsed::Nothing || copy)
		{
			kept.syncType = request.syncType;
			kept.baseFrame = request.baseFrame;
			kept.scriptNodesOnly = request.scriptNodesOnly;
			kept.bits = copy ? bits : 0;
			kept.data = copy;
			kept.ready.store(stamp, std::memory_order_release);
		}
	}
	if (unparsed == Unparsed::Nothing)
	{
		return std::nullopt;
	}
	return TreeOutput{scratch.GetData(), bits};
}

std::optional<TreeOutput> OutputOf(const SyncCommandState& state, BitBuffer& scratch,
                                   const SyncCommandPayload& payload, const OutputRequest& request, int32_t slot)
{
	if (payload.prepared.made && state.prepared.slot == slot)
	{
		if (!payload.prepared.data)
		{
			return std::nullopt;
		}
		return TreeOutput{payload.prepared.data, payload.prepared.bits};
	}
	return PassOutputOf(*payload.engine, scratch, *payload.entity, request, slot, state.frameIndex);
}

// The entity's owner as GetOwner reads it, or null. A held reference keeps
// its client alive, so the owner is a held client exactly when its lock
// would have given that client; any other owner is held from now on, in
// place of the one held longest.
const Client* OwnerOf(SyncCommandState& state, SyncEntityState& entity)
{
	ClientRef owner;
	{
		std::shared_lock lock(entity.ownerLock);
		for (const ClientRef& held : state.owners)
		{
			if (entity.owner.refers_to(held))
			{
				return held.get();
			}
		}
		owner = entity.owner.lock();
	}
	if (!owner)
	{
		return nullptr;
	}
	const Client* named = owner.get();
	// The reference let go may be a client's last: not under the lock.
	std::swap(state.owners[state.nextOwner], owner);
	state.nextOwner = (state.nextOwner + 1) % kHeldOwners;
	state.ownersHeld = std::max(state.ownersHeld, state.nextOwner == 0 ? kHeldOwners : state.nextOwner);
	return named;
}

// The owner's net id, -1 for none. In a pass's ticks it is the one the
// collection read, unless a hand-over was open: every client in scope
// writes the entity, and each taking its owner lock would send the lock's
// line round the pool's threads.
int64_t OwnerNetIdOf(SyncCommandState& state, SyncEntityState& entity)
{
	if (entity.passFrame == state.frameIndex && !entity.passHandOverOpen)
	{
		return entity.passOwnerNetId;
	}
	const Client* owner = OwnerOf(state, entity);
	return owner ? int64_t(owner->GetNetId()) : -1;
}

void WriteData(BitBuffer& out, const uint8_t* data, uint32_t length)
{
	out.WriteBits(12, length);
	out.WriteBitArray(data, int(length * 8));
}

void WriteRemoval(SyncCommandState& state, const SyncCommandPayload& payload)
{
	state.MaybeFlush(kRemovalBits);
	state.cloneBuffer.WriteBits(3, kOutRemove);
	state.cloneBuffer.WriteBits(1, payload.removalFlags >> 8);
	state.cloneBuffer.WriteBits(sync::WireWidth(13), payload.objectId);
	state.cloneBuffer.WriteBits(16, payload.uniqifier);
}

void WriteCreateOrSync(SyncCommandState& state, const SyncCommandPayload& payload)
{
	SyncEntityState& entity = *payload.entity;
	const int64_t ownerNetId = OwnerNetIdOf(state, entity);
	if (ownerNetId < 0 || !state.Receiver().HasSlotId())
	{
		return;
	}
	const std::optional<TreeOutput> output =
	    OutputOf(state, state.scratch, payload, CreateOrSyncRequest(payload), int32_t(state.Receiver().GetSlotId()));
	if (!output)
	{
		return;
	}
	state.WriteTimeOnce(payload.now);
	if (payload.syncType == kOutSync)
	{
		SentFrames& frames = *payload.sentFrames;
		(payload.engine->syncStyle.load() == 0 ? frames.sent : frames.preSent) = payload.entityFrame;
	}
	uint32_t length = output->bits / 8 + 1;
	if (payload.syncType == kOutSync && payload.forced && ownerNetId == int64_t(state.Receiver().GetNetId()))
	{
		length = 0;
	}
	state.MaybeFlush(8 * uint64_t(length) + kCreateHeaderBits);

	BitBuffer& out = state.cloneBuffer;
	out.WriteBits(3, payload.syncType);
	out.WriteBits(sync::WireWidth(13), entity.objectId);
	out.WriteBits(16, uint32_t(ownerNetId));
	if (payload.syncType == kOutCreate)
	{
		out.WriteBits(game::kServed.typeFieldBits, uint32_t(entity.type));
		out.WriteBits(32, entity.creationToken);
	}
	out.WriteBits(16, entity.uniqifier);
	out.WriteBits(32, uint32_t(payload.baseFrame >> 32));
	out.WriteBits(32, uint32_t(payload.baseFrame));
	out.WriteBits(32, payload.syncType == kOutCreate ? uint32_t(payload.now) : entity.timestamp);
	WriteData(out, output->data, length);
}

void WriteFollowUpSync(SyncCommandState& state, const SyncCommandPayload& payload)
{
	SyncEntityState& entity = *payload.entity;
	const int64_t ownerNetId = OwnerNetIdOf(state, entity);
	if (ownerNetId < 0 || !state.Receiver().HasSlotId())
	{
		return;
	}
	const std::optional<TreeOutput> output =
	    OutputOf(state, state.followUpScratch, payload, kFollowUpRequest, int32_t(state.Receiver().GetSlotId()));
	if (!output)
	{
		return;
	}
	state.WriteTimeOnce(payload.now);
	uint32_t length = output->bits / 8 + 1;
	state.MaybeFlush(8 * uint64_t(length) + kCreateHeaderBits);

	BitBuffer& out = state.cloneBuffer;
	out.WriteBits(3, kOutSync);
	out.WriteBits(sync::WireWidth(13), entity.objectId);
	out.WriteBits(16, uint32_t(ownerNetId));
	out.WriteBits(16, uint16_t(~entity.uniqifier));
	out.WriteBits(32, 0);
	out.WriteBits(32, 0);
	out.WriteBits(32, uint32_t(payload.now) + 1);
	WriteData(out, output->data, length);
}

// What the command's writer will ask of the tree; a removal asks nothing.
std::optional<OutputRequest> RequestOf(const SyncCommand& command)
{
	if (command.writer == &WriteCreateOrSync)
	{
		return CreateOrSyncRequest(command.payload);
	}
	if (command.writer == &WriteFollowUpSync)
	{
		return kFollowUpRequest;
	}
	return std::nullopt;
}

// Each thread that takes a share has a scratch buffer of its own: the
// thread that runs the list keeps its writer state's for the list.
thread_local BitBuffer t_shareScratch{kScratchBytes};

// One share's tree outputs, into its block of bytes.
void PrepareShare(PreparedOutputs& prepared, size_t share)
{
	constexpr size_t kNone = std::numeric_limits<size_t>::max();
	std::vector<uint8_t>& bytes = prepared.shares[share];
	bytes.clear();
	const size_t first = share * kPrepareShare;
	const size_t count = std::min(kPrepareShare, prepared.commands.size() - first);
	std::array<size_t, kPrepareShare> offsets;
	for (size_t i = 0; i < count; ++i)
	{
		SyncCommandPayload& payload = prepared.commands[first + i]->payload;
		offsets[i] = kNone;
		payload.prepared = {true, nullptr, 0};
		if (const std::optional<TreeOutput> output = PassOutputOf(*payload.engine, t_shareScratch, *payload.entity,
		                                                          prepared.requests[first + i], prepared.slot,
		                                                          prepared.frame))
		{
			offsets[i] = bytes.size();
			payload.prepared.bits = output->bits;
			bytes.insert(bytes.end(), output->data, output->data + output->bits / 8 + 1);
		}
	}
	// The block is whole now: its outputs may point into it.
	for (size_t i = 0; i < count; ++i)
	{
		if (offsets[i] != kNone)
		{
			prepared.commands[first + i]->payload.prepared.data = bytes.data() + offsets[i];
		}
	}
}

// For a long list, every tree output it asks for is made on the task pool
// before it runs.
void PrepareOutputs(SyncCommandState& state, const SyncCommandList& list)
{
	if (list.treeOutputs < kPrepareFrom || !state.Receiver().HasSlotId())
	{
		return;
	}
	PreparedOutputs& prepared = state.prepared;
	for (SyncCommand* command = list.first; command; command = command->next)
	{
		if (const std::optional<OutputRequest> request = RequestOf(*command))
		{
			prepared.commands.push_back(command);
			prepared.requests.push_back(*request);
		}
	}
	prepared.slot = int32_t(state.Receiver().GetSlotId());
	prepared.frame = state.frameIndex;
	const size_t shares = (prepared.commands.size() + kPrepareShare - 1) / kPrepareShare;
	if (prepared.shares.size() < shares)
	{
		prepared.shares.resize(shares);
	}
	// An arena of its own, of high priority: the pool's threads come to
	// it from the other clients' ticks as soon as they end a task, where
	// in the tick's own arena they would take the shares only once out
	// of work. While this thread waits for the shares it takes no other
	// client's tick, whose list would run on this thread's writer state.
	static tbb::task_arena arena(tbb::task_arena::automatic, 1, tbb::task_arena::priority::high);
	arena.execute([&] {
		tbb::parallel_for(
		    tbb::blocked_range<size_t>(0, shares, 1),
		    [&](const tbb::blocked_range<size_t>& range) {
			    for (size_t share = range.begin(); share != range.end(); ++share)
			    {
				    PrepareShare(prepared, share);
			    }
		    },
		    tbb::simple_partitioner());
	});
	prepared.commands.clear();
	prepared.requests.clear();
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
	++list.treeOutputs;
	payload.engine = engine;
	payload.entity = entity.get();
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
	++list.treeOutputs;
	payload.engine = engine;
	payload.entity = entity.get();
	payload.syncType = kOutSync;
	payload.now = now;
}

void RunCommandList(SyncCommandList& list, const ClientRef& client)
{
	SyncCommandState& state = t_commandState;
	state.frameIndex = list.frameIndex;
	state.client = &client;
	state.fragments = 0;
	PrepareOutputs(state, list);
	SyncCommand* command = list.first;
	list.first = list.last = nullptr;
	while (command)
	{
		SyncCommand* next = command->next;
		command->writer(state, command->payload);
		ReleaseCommand(command);
		command = next;
	}
	state.Flush(true);
	state.cloneBuffer.SetCurrentBit(0);
	state.frameIndex = 0;
	state.client = nullptr;
	state.LetOwnersGo();
	state.hadTime = false;
	state.prepared.slot = -1;
}
}
