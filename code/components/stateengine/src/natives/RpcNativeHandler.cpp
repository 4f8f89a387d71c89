// A call of a described native resolves whom it is for, then writes
// msgRpcNative:
//
//   u32 hash of "msgRpcNative", u64 the description's native hash,
//   u32 lower-cased hash of the calling resource's name (0xFFFFFFFF without one),
//   u32 creation id (creating natives only), then each argument by its type:
//     Entity u32 object id (a pending creation: its creation id | 0x80000000;
//       0 for a handle of 0 after the first argument),
//     Player u16 net id, charPtr u16 length and the bytes, BOOL u8,
//     float u32 float bits (a whole number given for one: that number),
//     Vector3 three of them, any other u32 (an ObjRef: the handle the
//     creating native answered),
//
// and sends it, reliably on channel 1, to the client it is for:
//
// - ctx: the argument at the context index, a player (that player's client)
//   or an entity (as below);
// - entity, with an Entity first (a player's net id names the player's
//   ped): the entity's owner, the client making it while its creation is
//   pending, or the entity's first owner once it has one; with a Player
//   first: that player's client;
// - an entity creation whose first argument names neither: the joined
//   player whose ped is nearest the position its first three float
//   arguments give, so that exactly one client makes it;
// - object (blips and what is called on them): every joined client, and a
//   client that joins later is sent every live object with the last call of
//   each native made on it (RpcObjects.h).
//
// A creating native answers the script's handle of what it made: a handle
// that names the creation until the client's clone create carries the
// creation id as its token, and then that entity; for the object kind the
// creation id + 16777216. A setter with a getter keeps the value it sent
// with what the call was for (RpcGetters.h).

#include "stateengine/src/natives/RpcNativeHandler.h"

#include "stateengine/src/core/CallingResourceHash.h"
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/intake/RequestedCreations.h"
#include "stateengine/src/natives/EntityArgument.h"
#include "stateengine/src/natives/FloatArgument.h"
#include "stateengine/src/natives/RpcGetters.h"
#include "stateengine/src/natives/RpcObjects.h"
#include "stateengine/src/natives/RpcTargets.h"

#include "clients/Client.h"
#include "clients/ClientRegistry.h"
#include "NameHash.h"
#include "NetBuffer.h"
#include "Resource.h"
#include "ScriptContext.h"
#include "ScriptWarnings.h"
#include "scripting/PlayerArgument.h"
#include "stateengine/src/records/ScriptHandlePool.h"

#include <bit>
#include <cstring>
#include <mutex>

namespace ky
{
namespace
{
using ArgumentType = RpcConfiguration::ArgumentType;
using TextCommand = RpcConfiguration::TextCommand;

// The creation ids of entity creations (objects take theirs from
// RpcObjects): a sequence of period 2^31 - 2, which a pending creation
// outlives by far. Owner: whichever script thread calls; the mutex
// serialises them.
class EntityCreationIds
{
public:
	uint32_t Next()
	{
		std::lock_guard lock(m_mutex);
		m_last = uint32_t(uint64_t(m_last) * 48271 % 2147483647);
		return m_last;
	}

private:
	std::mutex m_mutex;
	uint32_t m_last = 1;
};

EntityCreationIds& GetEntityCreationIds()
{
	static EntityCreationIds ids;
	return ids;
}

// The resource whose script calls, by name: text commands are held per
// resource; "" outside any.
std::string CallerName()
{
	Resource* resource = CallingResource();
	return resource ? resource->GetName() : std::string();
}

int SlotsOf(ArgumentType type)
{
	return type == ArgumentType::Vector3 ? 3 : 1;
}

// The slot of the argument at the index.
int SlotOf(const RpcConfiguration::Native& native, int index)
{
	int slot = 0;
	for (int i = 0; i < index && size_t(i) < native.args.size(); ++i)
	{
		slot += SlotsOf(native.args[size_t(i)].type);
	}
	return slot;
}

void Send(const ClientRef& client, const net::Buffer& message)
{
	client->SendPacket(1, message, NetPacketType_Reliable);
}

// Where a creation is asked for: its first three float arguments in a row.
void CreationPosition(const RpcConfiguration::Native& native, const ScriptContext& context, float (&position)[3])
{
	int run = 0;
	int slot = 0;
	for (const RpcConfiguration::Argument& argument : native.args)
	{
		run = argument.type == ArgumentType::Float ? run + 1 : 0;
		if (run > 0)
		{
			position[run - 1] = std::bit_cast<float>(FloatArgumentBits(context, slot));
		}
		if (run == 3)
		{
			return;
		}
		slot += SlotsOf(argument.type);
	}
}

// The handle that names the creation until the client's creation binds it.
int32_t MakePendingHandle(const ClientRef& client, const sync::SyncEntityRef& waitingOn, uint32_t creationId)
{
	auto creation = std::make_shared<RequestedCreation>();
	creation->client = client;
	creation->waitingOn = waitingOn;
	ScriptHandlePool& pool = GetScriptHandlePool();
	int32_t handle = 0;
	{
		std::unique_lock lock(pool.lock);
		HandleEntry* entry = pool.Allocate();
		if (!entry)
		{
			return 0;
		}
		*entry = HandleEntry{ HandleKind::RequestedCreation, creationId, nullptr };
		creation->handle = entry;
		handle = pool.HandleOf(pool.IndexOf(entry));
	}
	// The map's lock is never taken inside the handle lock.
	GetRequestedCreations().Insert(creationId, creation);
	return handle;
}
}

struct RpcNativeHandler::Delivery
{
	ClientRef client;
	sync::SyncEntityRef waiting;
	bool everyone = false;
	// What the call is for, which a setter keeps its getter's value with.
	RpcEntity target;
	// The slot of the entity argument the call is for (-1 for none) and
	// that entity as the message carries it, resolved once.
	int entitySlot = -1;
	uint32_t entityWire = 0;
};

RpcNativeHandler::RpcNativeHandler(std::shared_ptr<const RpcConfiguration::Native> native)
	: m_native(std::move(native))
{
}

void RpcNativeHandler::WarnNoPlayer(const ScriptContext& context, int index) const
{
	scripting::WarningOncef(m_native->name, "players",
	                        "%s was given player %d, who is not connected or has no ped yet; nothing was sent (this "
	                        "warning is shown once per resource).",
	                        m_native->name, EntityHandleArgument(context, index));
}

bool RpcNativeHandler::ResolveEntityArgument(const ScriptContext& context, int slot, RpcEntity& entity) const
{
	int32_t handle = EntityHandleArgument(context, slot);
	entity = ResolveRpcEntity(*ServerGameState::GetInstance(), handle);
	if (entity.found == RpcEntity::Found::NoPlayer)
	{
		WarnNoPlayer(context, slot);
		return false;
	}
	if (entity.found == RpcEntity::Found::Nothing)
	{
		FailInvalidEntity(handle);
	}
	return true;
}

bool RpcNativeHandler::DeliverToEntity(const ScriptContext& context, int index, Delivery& delivery) const
{
	int slot = SlotOf(*m_native, index);
	RpcEntity entity;
	if (!ResolveEntityArgument(context, slot, entity))
	{
		return false;
	}
	if (!entity.client && !entity.waiting)
	{
		// A pending creation whose client left, or whose entity went, first.
		FailInvalidEntity(EntityHandleArgument(context, slot));
	}
	delivery.client = entity.client;
	delivery.waiting = entity.waiting;
	delivery.entitySlot = slot;
	delivery.entityWire = entity.wire;
	delivery.target = std::move(entity);
	return true;
}

bool RpcNativeHandler::DeliverToPlayer(const ScriptContext& context, int index, Delivery& delivery) const
{
	int slot = SlotOf(*m_native, index);
	delivery.client = PlayerArgument(ServerGameState::GetInstance()->GetClientRegistry(), context, slot);
	if (!delivery.client)
	{
		scripting::WarningOncef(m_native->name, "players",
		                        "%s was given a player that is not connected; nothing was sent (this warning is "
		                        "shown once per resource).",
		                        m_native->name);
		return false;
	}
	delivery.target.entity = PlayerPed(*ServerGameState::GetInstance(), delivery.client);
	return true;
}

bool RpcNativeHandler::FindDelivery(const ScriptContext& context, Delivery& delivery) const
{
	const RpcConfiguration::Native& native = *m_native;
	if (IsObjectKind())
	{
		delivery.everyone = true;
		return true;
	}
	if (native.type == RpcConfiguration::RpcType::Ctx)
	{
		switch (native.ctxType)
		{
			case ArgumentType::Player:
				return DeliverToPlayer(context, native.ctxIdx, delivery);
			case ArgumentType::Entity:
				return DeliverToEntity(context, native.ctxIdx, delivery);
			default:
				delivery.everyone = true;
				return true;
		}
	}
	ArgumentType first = native.args.empty() ? ArgumentType::Int : native.args[0].type;
	if (first == ArgumentType::Player)
	{
		return DeliverToPlayer(context, 0, delivery);
	}
	if (first == ArgumentType::Entity || !native.creates)
	{
		return DeliverToEntity(context, 0, delivery);
	}
	float position[3] = {};
	CreationPosition(native, context, position);
	delivery.client = NearestPlayer(*ServerGameState::GetInstance(), position);
	if (!delivery.client)
	{
		scripting::WarningOncef(m_native->name, "players",
		                        "%s found no joined player to make it and answered 0 (this warning is shown once per "
		                        "resource).",
		                        m_native->name);
		return false;
	}
	return true;
}

bool RpcNativeHandler::WriteArguments(const ScriptContext& context, const Delivery& delivery, net::Buffer& out) const
{
	int slot = 0;
	for (size_t i = 0; i < m_native->args.size(); ++i)
	{
		switch (m_native->args[i].type)
		{
			case ArgumentType::Entity:
			{
				uint32_t wire = 0;
				if (slot == delivery.entitySlot)
				{
					wire = delivery.entityWire;
				}
				else if (i == 0 || EntityHandleArgument(context, slot) != 0)
				{
					RpcEntity entity;
					if (!ResolveEntityArgument(context, slot, entity))
					{
						return false;
					}
					wire = entity.wire;
				}
				out.Write<uint32_t>(wire);
				break;
			}
			case ArgumentType::Player:
				out.Write<uint16_t>(uint16_t(PlayerNetIdArgument(context, slot).value_or(0xFFFF)));
				break;
			case ArgumentType::CharPtr:
			{
				const char* text = context.CheckArgument<const char*>(slot);
				size_t length = std::min<size_t>(std::strlen(text), UINT16_MAX);
				out.Write<uint16_t>(uint16_t(length));
				out.Write(text, length);
				break;
			}
			case ArgumentType::Bool:
				out.Write<uint8_t>(context.GetArgument<bool>(slot) ? 1 : 0);
				break;
			case ArgumentType::Float:
				out.Write<uint32_t>(FloatArgumentBits(context, slot));
				break;
			case ArgumentType::Vector3:
				for (int component = 0; component < 3; ++component)
				{
					out.Write<uint32_t>(FloatArgumentBits(context, slot + component));
				}
				break;
			case ArgumentType::Hash:
				out.Write<uint32_t>(context.GetHashArgument(slot));
				break;
			default:
				out.Write<uint32_t>(context.GetArgument<uint32_t>(slot));
				break;
		}
		slot += SlotsOf(m_native->args[i].type);
	}
	return true;
}

void RpcNativeHandler::WarnNoTextCommand() const
{
	scripting::WarningOncef(m_native->name, "players",
	                        "%s was called with no text command begun in this turn of the script; nothing was sent "
	                        "(this warning is shown once per resource).",
	                        m_native->name);
}

net::Buffer RpcNativeHandler::Message(const uint32_t* creationId, const net::Buffer& arguments) const
{
	net::Buffer message;
	message.Write<uint32_t>(HashName("msgRpcNative", NameCase::AsWritten));
	message.Write<uint64_t>(m_native->hash);
	message.Write<uint32_t>(CallingResourceHash());
	if (creationId)
	{
		message.Write<uint32_t>(*creationId);
	}
	auto bytes = arguments.GetData();
	message.Write(bytes.data(), bytes.size());
	return message;
}

void RpcNativeHandler::CallOnObjects(ScriptContext& context, const net::Buffer& arguments) const
{
	RpcObjects& objects = GetRpcObjects();
	if (m_native->creates)
	{
		uint32_t id = objects.Make([&](uint32_t made) { return Message(&made, arguments); });
		if (id == 0)
		{
			scripting::WarningOncef(m_native->name, "players",
			                        "%s found every blip id held and answered 0 (this warning is shown once per "
			                        "resource).",
			                        m_native->name);
		}
		context.SetResult<int32_t>(id == 0 ? 0 : int32_t(id + RpcObjects::kHandleBase));
		return;
	}
	net::Buffer message = Message(nullptr, arguments);
	if (m_native->textCommand == TextCommand::Begin)
	{
		if (objects.BeginText(CallerName(), message))
		{
			scripting::WarningOncef(m_native->name, "players",
			                        "%s began a text command while the last one was not ended; the last one was "
			                        "dropped (this warning is shown once per resource).",
			                        m_native->name);
		}
		return;
	}
	if (m_native->textCommand == TextCommand::Component)
	{
		RpcObjects::TextResult added = objects.AddText(CallerName(), message);
		if (added == RpcObjects::TextResult::TooLong)
		{
			throw std::runtime_error(fmt::sprintf("%s: a text command takes at most %d texts.", m_native->name,
			                                      int(RpcObjects::kTextComponents)));
		}
		if (added == RpcObjects::TextResult::NoneOpen)
		{
			WarnNoTextCommand();
		}
		return;
	}
	ArgumentType first = m_native->args.empty() ? ArgumentType::Int : m_native->args[0].type;
	if (first != ArgumentType::ObjRef && first != ArgumentType::ObjDel)
	{
		// A call about no one object goes to every joined client, and is not
		// kept for those who join later.
		objects.Broadcast(message);
		return;
	}
	int32_t handle = context.GetArgument<int32_t>(0);
	std::optional<uint32_t> id = RpcObjects::IdOfHandle(handle);
	if (m_native->textCommand == TextCommand::End)
	{
		// Id 0 is never live: the command ends with the failed call as well.
		RpcObjects::TextResult ended = objects.EndText(CallerName(), id.value_or(0), m_native->hash, message);
		if (ended == RpcObjects::TextResult::NoneOpen)
		{
			WarnNoTextCommand();
		}
		else if (ended == RpcObjects::TextResult::NoObject)
		{
			FailInvalidObject(handle);
		}
		return;
	}
	bool live = id && (first == ArgumentType::ObjDel ? objects.Remove(*id, message)
	                                                 : objects.Call(*id, m_native->hash, message));
	if (!live)
	{
		FailInvalidObject(handle);
	}
	if (m_native->getter)
	{
		if (std::optional<RecordedValue> value = ValueForGetter(*m_native->getter, context))
		{
			objects.Record(*id, m_native->getter->name, *value);
		}
	}
}

void RpcNativeHandler::operator()(ScriptContext& context) const
{
	ServerGameState* engine = ServerGameState::GetInstance();
	const bool creates = m_native->creates;
	Delivery delivery;
	net::Buffer arguments;
	if (!engine || !FindDelivery(context, delivery) || !WriteArguments(context, delivery, arguments))
	{
		if (creates)
		{
			context.SetResult<int32_t>(0);
		}
		return;
	}
	if (IsObjectKind())
	{
		CallOnObjects(context, arguments);
		return;
	}

	uint32_t creationId = creates ? GetEntityCreationIds().Next() : 0;
	net::Buffer message = Message(creates ? &creationId : nullptr, arguments);
	if (delivery.everyone)
	{
		if (ClientRegistry* clients = engine->GetClientRegistry())
		{
			clients->ForAllClients([&](const ClientRef& client) {
				if (client->HasConnected())
				{
					Send(client, message);
				}
			});
		}
	}
	else if (delivery.client)
	{
		Send(delivery.client, message);
	}
	else
	{
		std::unique_lock lock(delivery.waiting->clientSetsLock);
		delivery.waiting->ownerCallbacks.push_back([message](const ClientRef& owner) { Send(owner, message); });
		delivery.waiting->hasOwnerCallbacks.store(true, std::memory_order_release);
	}

	if (creates)
	{
		context.SetResult<int32_t>(MakePendingHandle(delivery.client, delivery.waiting, creationId));
	}
	else if (m_native->getter)
	{
		if (std::optional<RecordedValue> value = ValueForGetter(*m_native->getter, context))
		{
			Record(delivery.target, m_native->getter->name, *value);
		}
	}
}
}
