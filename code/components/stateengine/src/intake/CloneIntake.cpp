// The intake of the clients' clone packets: netClones (creations, syncs,
// removals, takeovers, timestamps, frame indices) answered by msgPackedAcks,
// and netAcks. Every command is read in full before it is checked, so a
// refused command never leaves the stream out of step.

#include "stateengine/src/intake/CloneDictionary.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/tick/CloneFlush.h"
#include "stateengine/src/intake/RequestedCreations.h"
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/entities/EntityList.h"
#include "stateengine/src/entities/EntityLockdown.h"
#include "stateengine/src/core/TandemLog.h"
#include "stateengine/src/sync/WireWidth.h"

#include "core/GameModeFlags.h"
#include "core/GameServerComms.h"
#include "NameHash.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <cstring>
#include <span>

namespace ky
{
namespace
{
// A packet begins with such a hash. The two incoming names are folded to one case before hashing,
// the answer's name is not. The assertion pins the values, so a change in HashName stops the build
// instead of changing the protocol.
constexpr uint32_t kNetClones = HashName("netClones", NameCase::FoldAscii);
constexpr uint32_t kNetAcks = HashName("netAcks", NameCase::FoldAscii);
constexpr uint32_t kPackedAcks = HashName("msgPackedAcks", NameCase::AsWritten);
static_assert(kNetClones == 0x8db2dc65 && kNetAcks == 0xf647bcef && kPackedAcks == 0x258dfdb4);

// Sent in three bits; 0 and 7 name no command, and ParseClonePacket stops at them.
enum CloneCommand : uint32_t
{
	kCloneCreate = 1,
	kCloneSync = 2,
	kCloneRemove = 3,
	kCloneTakeover = 4,
	kCloneTimestamp = 5,
	kCloneFrameIndex = 6,
};

enum AckCommand : uint32_t
{
	kAckCreate = 1,
	kAckRemove = 3,
};

// A zeroed read: a failed read leaves 0.
uint32_t ReadField(BitBuffer& buffer, int bits)
{
	uint32_t value = 0;
	// The nominal width goes through WireWidth here as in AckWriter, so object ids are read and
	// written with the same width.
	buffer.ReadBits(value, sync::WireWidth(bits));
	return value;
}

uint64_t NowMs()
{
	return uint64_t(msec().count());
}
}

// What the commands of one clone packet share: the sender's data, the
// timestamp and frame index as the packet's commands left them (they are the
// sender's own and only its packets change them), and the state every body
// is parsed through, whose buffer keeps its storage from body to body.
struct ServerGameState::CloneIntake
{
	std::shared_ptr<GameStateClientData> data;
	uint32_t timestamp = 0;
	uint64_t ackFrame = 0;
	std::vector<uint8_t> body;
	sync::SyncParseState bodyState;
};

// Writes one ack record and then gives the buffer a chance to flush. It points to a local buffer
// of ParseClonePacket, and maybeFlush refers to other locals there, so a writer must not outlive
// that call.
struct ServerGameState::AckWriter
{
	BitBuffer* buffer;
	std::function<void()> maybeFlush;

	void Write(uint32_t kind, uint32_t objectId, uint32_t uniqifier)
	{
		buffer->WriteBits(3, kind);
		buffer->WriteBits(sync::WireWidth(13), objectId);
		buffer->WriteBits(16, uniqifier);
		// Asked after the whole record, so a flush can't split one.
		maybeFlush();
	}
};

void ServerGameState::ParseGameStatePacket(const ClientRef& client, const std::vector<uint8_t>& packet)
{
	if (!IsTandem() || packet.size() < 4)
	{
		return;
	}
	uint32_t type;
	// Copied because the packet's bytes need not be aligned for a uint32_t.
	std::memcpy(&type, packet.data(), 4);
	if (type != kNetClones && type != kNetAcks)
	{
		return;
	}
	auto body = DecompressCloneBody(packet.data() + 4, packet.size() - 4);
	if (!body)
	{
		return;
	}
	if (type == kNetClones)
	{
		ParseClonePacket(client, *body);
	}
	else
	{
		ParseAckPacket(client, *body);
	}
}

// Runs the commands of one packet in order. Timestamps and frame indices are commands too, so they
// affect what comes after them and not what came before.
void ServerGameState::ParseClonePacket(const ClientRef& client, const std::vector<uint8_t>& body)
{
	BitBuffer buffer{std::span<const uint8_t>(body)};
	CloneIntake intake;
	intake.data = GetClientData(client);
	const auto& data = intake.data;
	BitBuffer acks;
	{
		std::lock_guard lock(data->dataMutex);
		// The ack buffer is moved out so that the loop can write to it without holding dataMutex,
		// and moved back when the packet is done.
		acks = std::move(data->ackBuffer);
		intake.timestamp = data->cloneTimestamp;
		intake.ackFrame = data->ackFrameIndex;
	}
	// A client that sent a frame index is answered with that frame alone.
	auto maybeFlush = [&] {
		uint64_t frame = intake.ackFrame;
		if (frame != 0)
		{
			acks.SetCurrentBit(0);
		}
		MaybeFlushCloneBuffer(acks, kPackedAcks, frame, client, 0, nullptr);
	};
	AckWriter writer{&acks, maybeFlush};

	bool end = false;
	while (!end && buffer.GetCurrentBit() < buffer.GetMaxBit())
	{
		uint32_t kind = ReadField(buffer, 3);
		switch (kind)
		{
			case kCloneCreate:
			case kCloneSync:
			{
				uint16_t objectId = 0;
				uint16_t uniqifier = 0;
				bool accepted = ProcessClonePacket(client, buffer, int(kind), objectId, uniqifier, intake);
				if (accepted && kind == kCloneCreate)
				{
					std::unique_lock lock(objectIdsLock);
					objectIdsUsed.set(objectId);
				}
				// Refused commands are acked as well. ProcessClonePacket copies the two ids out
				// before its first check, so they are valid here either way.
				writer.Write(kind, objectId, uniqifier);
				TraceTandem("%s: cl %d, id %d\n", kind == kCloneCreate ? "ProcessCloneCreate" : "ProcessCloneSync",
				            client->GetNetId(), objectId);
				break;
			}
			case kCloneRemove:
				ProcessCloneRemove(client, buffer, writer);
				break;
			case kCloneTakeover:
				ProcessCloneTakeover(client, buffer);
				break;
			case kCloneTimestamp:
			{
				uint32_t timestamp = ReadField(buffer, 32);
				acks.WriteBits(3, kCloneTimestamp);
				acks.WriteBits(32, timestamp);
				maybeFlush();
				std::lock_guard lock(data->dataMutex);
				// The stored timestamp just moves forward, with 0 meaning none yet. With 5000
				// stored, a command of 4800 is echoed as 4800 in the ack, but the rest of the
				// packet goes on with 5000.
				if (data->cloneTimestamp == 0 || data->cloneTimestamp < timestamp)
				{
					data->cloneTimestamp = timestamp;
				}
				intake.timestamp = data->cloneTimestamp;
				break;
			}
			case kCloneFrameIndex:
			{
				uint32_t frame = ReadField(buffer, 32);
				std::lock_guard lock(data->dataMutex);
				// The latest index wins, here for later packets and in the intake for the rest of
				// this one.
				data->ackFrameIndex = frame;
				intake.ackFrame = frame;
				break;
			}
			default:
				// An unknown kind has no known length, so nothing after it can be read. A tail too
				// short for three bits ends here too, because the failed read gives 0.
				end = true;
				break;
		}
	}

	uint64_t frame = intake.ackFrame;
	if (frame != 0)
	{
		acks.SetCurrentBit(0);
	}
	FlushCloneBuffer(acks, kPackedAcks, frame, client, nullptr, true);
	std::lock_guard lock(data->dataMutex);
	data->ackBuffer = std::move(acks);
}

// One creation or sync command of a clone packet, read in full, then taken
// in through the stages of ProcessClonePacket.
struct ServerGameState::CloneCommand
{
	// Keeps references to the client and the intake, so a command must not outlive its
	// ProcessClonePacket call.
	CloneCommand(ServerGameState& engine, const ClientRef& client, CloneIntake& intake, int parsingType)
	    : engine(engine), client(client), intake(intake), parsingType(parsingType),
	      create(parsingType == kCloneCreate)
	{
	}

	// The command's head and its body, into the intake's buffer.
	[[gnu::always_inline]] inline void Read(BitBuffer& buffer);
	// A creation's new record, or empty when the id is taken or the type has
	// no tree.
	sync::SyncEntityRef MakeEntity();
	// A sync's record, or empty when there is none.
	[[gnu::always_inline]] inline sync::SyncEntityRef FindEntity();
	[[gnu::always_inline]] inline bool MatchesUniqifier(const sync::SyncEntityState& entity) const;
	// The sender joins the entity's client sets; false when it has no slot
	// in them or the entity was removed or left its scope.
	[[gnu::always_inline]] inline bool EnterClientSets(sync::SyncEntityState& entity);
	// Whether the sender owns the entity, or owned it until a moment ago.
	[[gnu::always_inline]] inline bool SenderMaySync(sync::SyncEntityState& entity, uint64_t now);
	[[gnu::always_inline]] inline void ParseBody(const sync::SyncEntityRef& entity);
	void TakePlayerEntity(const sync::SyncEntityRef& entity);
	// The new record joins the engine's tables, unless the lockdown or a
	// creation hook refuses it.
	bool RegisterCreation(const sync::SyncEntityRef& entity);
	[[gnu::always_inline]] inline void ForgetPendingCreate();
	[[gnu::always_inline]] inline void RouteStateBag(sync::SyncEntityState& entity);

	ServerGameState& engine;
	const ClientRef& client;
	CloneIntake& intake;
	const int parsingType;
	const bool create;
	uint16_t objectId = 0;
	uint16_t uniqifier = 0;
	uint32_t creationToken = 0;
	int32_t type = 0;
	uint32_t length = 0;
	// Set by EnterClientSets and used by RouteStateBag, which therefore has to run later.
	uint32_t slot = 0;
};

// Takes a command through head, record, permission, body and registration, and returns false at
// the first refusal. The body is parsed before RegisterCreation because PassesCreation looks into
// the parsed tree. Until that registration a new record is in none of the engine's tables.
bool ServerGameState::ProcessClonePacket(const ClientRef& client, BitBuffer& buffer, int parsingType,
                                         uint16_t& objectId, uint16_t& uniqifier, CloneIntake& intake)
{
	CloneCommand command(*this, client, intake, parsingType);
	command.Read(buffer);
	objectId = command.objectId;
	uniqifier = command.uniqifier;
	if (objectId == kInvalidObjectId)
	{
		return false;
	}
	sync::SyncEntityRef entity = command.create ? command.MakeEntity() : command.FindEntity();
	if (!entity || !command.MatchesUniqifier(*entity) || !command.EnterClientSets(*entity))
	{
		return false;
	}
	const uint64_t now = NowMs();
	if (!command.SenderMaySync(*entity, now))
	{
		return false;
	}
	entity->lastReceivedAt = now;
	command.ParseBody(entity);
	// Done for syncs as well as creations, so the sender's reference to its player entity is
	// renewed.
	if (entity->type == game::kServed.playerType)
	{
		command.TakePlayerEntity(entity);
	}
	if (command.create)
	{
		if (!command.RegisterCreation(entity))
		{
			return false;
		}
	}
	else
	{
		command.ForgetPendingCreate();
	}
	command.RouteStateBag(*entity);
	return true;
}

void ServerGameState::CloneCommand::Read(BitBuffer& buffer)
{
	uniqifier = uint16_t(ReadField(buffer, 16));
	objectId = uint16_t(ReadField(buffer, 13));
	if (create)
	{
		// A sync has neither token nor type: its length follows the object id directly.
		creationToken = ReadField(buffer, 32);
		type = int32_t(ReadField(buffer, game::kServed.typeFieldBits));
	}
	length = ReadField(buffer, 12);
	TraceTandem("process sync packet for entity %d of length %d\n", objectId, length);

	// A body cut short by the packet's end reads as zeros.
	std::vector<uint8_t>& body = intake.body;
	body.assign(length, 0);
	if (length != 0)
	{
		// The length counts bytes and the reader wants bits, so 100 becomes 800.
		buffer.ReadBitArray(body.data(), int(length * 8));
	}
}

sync::SyncEntityRef ServerGameState::CloneCommand::MakeEntity()
{
	// A live entity keeps its id even against its own owner: a repeated creation is refused here
	// and not treated as a sync.
	if (sync::SyncEntityRef taken = engine.GetEntityByObjectId(objectId))
	{
		ClientRef owner = taken->GetOwner();
		TraceTandem("%s: client %d %s tried to create entity %d (type %d), but this is already owned by %d %s "
		            "(type %d). bad!\n",
		            "ProcessClonePacket", client->GetNetId(), client->GetName(), objectId, type,
		            owner ? int(owner->GetNetId()) : -1, owner ? owner->GetName() : std::string("(null)"),
		            taken->type);
		return {};
	}
	sync::SyncEntityRef entity = sync::SyncEntityRef::Make();
	entity->owner = ClientWeakRef(client);
	entity->firstOwner = ClientWeakRef(client);
	entity->type = type;
	entity->frameIndex = engine.worldFrame.load();
	entity->lastFrameUpdate = 0;
	entity->objectId = objectId;
	entity->uniqifier = uniqifier;
	entity->creationToken = creationToken;
	entity->syncTree = sync::MakeSyncTree(type);
	entity->createdAt = NowMs();
	if (!entity->syncTree)
	{
		return {};
	}
	std::lock_guard lock(intake.data->dataMutex);
	// A new entity starts in its sender's bucket, and RegisterCreation takes the lockdown mode
	// from that bucket.
	entity->routingBucket = intake.data->routingBucket;
	return entity;
}

sync::SyncEntityRef ServerGameState::CloneCommand::FindEntity()
{
	sync::SyncEntityRef entity = engine.GetEntityByObjectId(objectId);
	if (!entity)
	{
		TraceTandem("%s: wrong entity (%d)!\n", "ProcessClonePacket", objectId);
	}
	return entity;
}

bool ServerGameState::CloneCommand::MatchesUniqifier(const sync::SyncEntityState& entity) const
{
	if (entity.uniqifier == uniqifier)
	{
		return true;
	}
	TraceTandem("%s: wrong uniqifier (%d) [%d -> %d]!\n", "ProcessClonePacket", objectId, entity.uniqifier,
	            uniqifier);
	return false;
}

bool ServerGameState::CloneCommand::EnterClientSets(sync::SyncEntityState& entity)
{
	slot = client->GetSlotId();
	if (slot > 2049)
	{
		return false;
	}
	// Test and set share one exclusive lock, so a removal can't come between them. ParseAckPacket
	// clears the deletedFor bit when the client acks a creation.
	std::unique_lock lock(entity.clientSetsLock);
	if (entity.deletedFor.test(slot) || entity.outOfScopeFor.test(slot))
	{
		return false;
	}
	entity.relevantTo.set(slot);
	entity.outOfScopeFor.reset(slot);
	return true;
}

// The sender's own entity, the usual case, is told without a reference to
// its owner. A client that handed the entity over a moment ago may still
// sync it, and its syncs count from then on as the new owner's.
bool ServerGameState::CloneCommand::SenderMaySync(sync::SyncEntityState& entity, uint64_t now)
{
	bool sendersOwn;
	{
		std::shared_lock lock(entity.ownerLock);
		sendersOwn = entity.owner.refers_to(client);
	}
	if (sendersOwn)
	{
		return true;
	}
	ClientRef otherOwner = entity.GetOwner();
	if (!otherOwner)
	{
		TraceTandem("%s: no client (%d)!\n", "ProcessClonePacket", objectId);
		return false;
	}
	// The owner reference did not match the sender's object, but an equal net id still counts as
	// the sender.
	if (otherOwner->GetNetId() == client->GetNetId())
	{
		return true;
	}
	ClientRef lastOwner;
	{
		std::shared_lock lock(entity.ownerLock);
		lastOwner = entity.lastOwner.lock();
	}
	// The limit is inclusive: an entity handed over at 10000 takes its former owner's sync at
	// 11000, but not at 11001.
	if (lastOwner == client && now - entity.lastMigratedAt <= 1000)
	{
		entity.ownershipTimestamp = intake.timestamp;
		return true;
	}
	TraceTandem("%s: wrong owner (%d)!\n", "ProcessClonePacket", objectId);
	return false;
}

void ServerGameState::CloneCommand::ParseBody(const sync::SyncEntityRef& entity)
{
	// An empty body still counts as contact, since lastReceivedAt is already updated; timestamp,
	// frame and tree stay as they were.
	if (length == 0)
	{
		return;
	}
	const uint32_t timestamp = intake.timestamp;
	entity->lastFrameUpdate = engine.worldFrame.load();
	entity->timestamp = timestamp;
	TraceTandem("sync for entity %d and length %d\n", entity->objectId, length);
	sync::SyncParseState& state = intake.bodyState;
	state.buffer.Assign(intake.body);
	// The state is shared by the packet's bodies, so what the previous command left in these
	// fields is overwritten before parsing.
	state.timestamp = timestamp;
	state.entity = entity.get();
	state.frameIndex = engine.worldFrame.load();
	state.syncType = parsingType;
	state.scriptFlag = 0;
	if (!entity->syncTree)
	{
		return;
	}
	if (create)
	{
		entity->syncTree->ParseCreate(state);
		entity->syncTree->Visit([](sync::NodeBase& node) {
			// No client has acked anything of a new entity yet.
			node.ackedClients.reset();
			return true;
		});
		// Stored after the visit with release order, so a thread that reads true with acquire
		// order also sees the cleared bits.
		entity->nodeAcksClear.store(true, std::memory_order_release);
	}
	else
	{
		entity->syncTree->Parse(state);
		entity->hasSynced = true;
	}
	// An output a pass kept of the tree is of the nodes before.
	entity->passOutput.claimed.store(0, std::memory_order_relaxed);
	entity->passOutput.ready.store(0, std::memory_order_release);
}

// The sender's player entity is this one; its first one gets the world grid.
void ServerGameState::CloneCommand::TakePlayerEntity(const sync::SyncEntityRef& entity)
{
	const auto& data = intake.data;
	bool first;
	{
		std::unique_lock lock(data->playerEntityLock);
		// The weak reference is also expired once an earlier player entity is gone, so its
		// replacement counts as first again.
		first = data->playerEntity.expired();
		if (first)
		{
			client->OnPlayerEntityCreated();
		}
		data->playerEntity = sync::SyncEntityWeakRef(entity);
		client->SetData<uint32_t>("playerEntity", uint32_t(engine.MakeScriptHandle(entity)));
	}
	if (first)
	{
		// Sent after playerEntityLock is released.
		engine.SendWorldGrid(nullptr, client);
	}
}

bool ServerGameState::CloneCommand::RegisterCreation(const sync::SyncEntityRef& entity)
{
	if (entity->type == game::kServed.playerType)
	{
		// Other entities get this mark from RunCreationFilter once the scripts have agreed; a
		// player entity does not wait for that.
		entity->passedFilter = true;
	}
	// Tokens name creations a script asked for; any other is dropped.
	if (entity->creationToken != 0 && !GetRequestedCreations().Find(entity->creationToken))
	{
		// Has to happen before PassesCreation, which takes a known token as a request by the
		// server.
		entity->creationToken = 0;
	}
	if (entity->type != game::kServed.playerType)
	{
		std::shared_lock lock(engine.bucketSettingsLock);
		if (!engine.PassesCreation(entity, engine.CreationLockdownMode(entity->routingBucket)))
		{
			engine.RejectCreation(client, entity);
			return false;
		}
	}
	// Unlike the lockdown, the hooks also judge player entities. The first refusal ends the loop.
	for (const auto& hook : engine.entityCreationHooks)
	{
		if (!hook(entity))
		{
			engine.RejectCreation(client, entity);
			return false;
		}
	}
	const auto& data = intake.data;
	const uint32_t key = EntityKey(objectId, uniqifier);
	{
		std::lock_guard lock(data->dataMutex);
		// The sync entry is added and the pending mark dropped under one lock, so no other holder
		// of it sees the half-done change.
		data->entitiesToSync[key] = EntitySyncEntry{0, 10, entity, false, true, false, 0, {}};
		data->pendingCreates.erase(key);
	}
	{
		std::unique_lock lock(engine.entitiesByIdLock);
		// A weak reference: the id table does not keep the entity alive.
		engine.entitiesById[objectId] = sync::SyncEntityWeakRef(entity);
	}
	{
		std::unique_lock lock(engine.entityListLock);
		engine.InsertIntoEntityList(entity);
	}
	// The lambda holds a strong reference, so the record lasts until the main thread runs the
	// filter. The entity is registered by then, and a script's refusal removes it afterwards.
	gscomms_execute_callback_on_main_thread([engine = &engine, entity] { engine->RunCreationFilter(entity); }, false);
	return true;
}

void ServerGameState::CloneCommand::ForgetPendingCreate()
{
	std::lock_guard lock(intake.data->dataMutex);
	intake.data->pendingCreates.erase(EntityKey(objectId, uniqifier));
}

void ServerGameState::CloneCommand::RouteStateBag(sync::SyncEntityState& entity)
{
	std::shared_ptr<StateBag> bag;
	{
		std::shared_lock lock(entity.stateBagLock);
		// Copied under the lock and used outside it; the shared pointer keeps the bag alive
		// meanwhile.
		bag = entity.stateBag;
	}
	if (bag)
	{
		bag->AddRoutingTarget(int(slot));
	}
}

bool ServerGameState::PassesCreation(const sync::SyncEntityRef& entity, EntityLockdownMode mode)
{
	CreationFacts facts;
	sync::SyncTreeBase* tree = entity->syncTree.get();
	facts.hasTree = tree != nullptr;
	if (tree)
	{
		uint32_t population = 0;
		if (tree->GetPopulationType(population))
		{
			facts.populationType = population;
		}
	}
	if (!game::kServed.lockdownReadsTreeData && mode == EntityLockdownMode::NoDummy)
	{
		// Where the tree data is not read, the dummy test can't be answered, so the entity is
		// judged by the Relaxed mode.
		mode = EntityLockdownMode::Relaxed;
	}
	if (tree && game::kServed.lockdownReadsTreeData)
	{
		if (const auto* dummy = tree->GetObjectDummyState())
		{
			// noExtraBlock is required in either case; beside it, mapFlag6 alone or mapFlag2
			// together with mapFlag5 is enough.
			facts.dummyTestPasses = dummy->noExtraBlock && ((dummy->mapFlag2 && dummy->mapFlag5) || dummy->mapFlag6);
		}
		const auto* gameState = tree->GetObjectGameState();
		const auto* attachment = tree->GetAttachment();
		if (gameState && gameState->hasStateBlock && attachment)
		{
			ServerGameState* engine = GetInstance();
			// Both bits of 0x82 must be set: 0x83 passes and 0x80 does not. The id attached to
			// must also name an entity that exists now.
			facts.attachedToLiveEntity = engine && engine->GetEntityByObjectId(attachment->attachedToId) &&
			                             (attachment->attachOptions & 0x82) == 0x82;
		}
	}
	facts.requestedByServer = entity->creationToken != 0 && IsRequestedCreation(entity->creationToken);
	return PassesCreationCheck(mode, facts);
}

void ServerGameState::RejectCreation(const ClientRef& client, const sync::SyncEntityRef& entity)
{
	RemoveClone({}, uint16_t(entity->objectId));
	LockedClientData data = GetClientDataLocked(client);
	// The entry goes away when the client acks the removal, in ParseAckPacket.
	data->pendingRemovals[EntityKey(entity->objectId, entity->uniqifier)] = PendingRemoval{{0, 0}, entity};
}

void ServerGameState::RunCreationFilter(const sync::SyncEntityRef& entity)
{
	int32_t handle = MakeScriptHandle(entity);
	std::string payload = ScriptHandlePayload(handle);
	auto events = m_resources ? m_resources->GetComponent<ResourceEventManagerComponent>()
	                          : fwRefContainer<ResourceEventManagerComponent>();
	// Without a resource manager or its event component no script can object, so the entity
	// passes.
	bool passed = !events || events->TriggerEvent("entityCreating", payload, "", nullptr);
	if (passed)
	{
		entity->passedFilter = true;
		if (events)
		{
			events->QueueEvent("entityCreated", payload, "", nullptr);
		}
		return;
	}
	// A player entity stays even when a script cancels the event. Others are removed by id on the
	// sync thread, as this method runs on the main thread.
	if (entity->type != game::kServed.playerType)
	{
		uint16_t objectId = uint16_t(entity->objectId);
		gscomms_execute_callback_on_sync_thread([this, objectId] { RemoveClone({}, objectId); });
	}
}

void ServerGameState::ProcessCloneRemove(const ClientRef& client, BitBuffer& buffer, AckWriter& acks)
{
	// The object id comes first here, while creations and syncs send the uniqifier first.
	uint16_t objectId = uint16_t(ReadField(buffer, 13));
	uint16_t uniqifier = uint16_t(ReadField(buffer, 16));
	sync::SyncEntityRef entity = GetEntityByObjectId(objectId);
	// Acked ahead of the checks, so removing an entity that is already gone is answered too.
	acks.Write(kCloneRemove, objectId, uniqifier);
	if (!entity)
	{
		return;
	}
	ClientRef owner = entity->GetOwner();
	// The present owner alone may remove; the grace period SenderMaySync gives a former owner does
	// not apply.
	if (!owner || owner->GetNetId() != client->GetNetId())
	{
		TraceTandem("%s: wrong owner (%d)\n", "ProcessCloneRemove", objectId);
		return;
	}
	if (entity->uniqifier != uniqifier)
	{
		TraceTandem("%s: wrong uniqifier (%d - %d->%d)\n", "ProcessCloneRemove", objectId, uniqifier,
		            entity->uniqifier);
		return;
	}
	TraceTandem("%s: queueing remove (%d - %d)\n", "ProcessCloneRemove", objectId, uniqifier);
	RemoveClone(client, objectId);
}

void ServerGameState::ParseAckPacket(const ClientRef& client, const std::vector<uint8_t>& body)
{
	BitBuffer buffer{std::span<const uint8_t>(body)};
	if (buffer.GetMaxBit() < 1)
	{
		return;
	}
	auto data = GetClientData(client);
	uint32_t slot = client->GetSlotId();
	while (buffer.GetCurrentBit() < buffer.GetMaxBit())
	{
		uint32_t kind = ReadField(buffer, 3);
		// Other kinds have no known layout, so reading stops. Zero padding at the end stops here
		// as well.
		if (kind != kAckCreate && kind != kAckRemove)
		{
			break;
		}
		uint16_t objectId = uint16_t(ReadField(buffer, 13));
		uint16_t uniqifier = uint16_t(ReadField(buffer, 16));
		uint32_t key = EntityKey(objectId, uniqifier);
		if (kind == kAckCreate)
		{
			sync::SyncEntityRef entity = GetEntityByObjectId(objectId);
			// The id may belong to a newer entity by now, and the uniqifier keeps a late ack from
			// counting for it. The command's fields are already read, so skipping leaves the
			// stream in step.
			if (!entity || entity->uniqifier != uniqifier || !entity->syncTree)
			{
				continue;
			}
			if (slot < sync::kClientSetBits)
			{
				std::unique_lock lock(entity->clientSetsLock);
				// From here EnterClientSets no longer refuses this client's syncs on account of
				// deletedFor.
				entity->deletedFor.reset(slot);
			}
			std::lock_guard lock(data->dataMutex);
			if (auto it = data->entitiesToSync.find(key); it != data->entitiesToSync.end())
			{
				it->second.hasCreated = true;
			}
		}
		else
		{
			{
				std::lock_guard lock(data->dataMutex);
				// No entity is looked up, since it may already be gone.
				data->pendingRemovals.erase(key);
			}
			TraceTandem("handle remove ack for [obj:%d:%d]\n", objectId, uniqifier);
		}
	}
}
}
