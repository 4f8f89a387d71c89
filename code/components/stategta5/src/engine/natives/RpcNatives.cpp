// The forwarding handlers of the RPC natives. A call resolves the client it
// is for, writes msgRpcNative:
//
//   u32 hash of "msgRpcNative", u64 native hash,
//   u32 lower-cased hash of the calling resource's name (0xFFFFFFFF without one),
//   u32 creation id (creating natives only), then each argument by its type:
//     Entity u32 object id (a pending creation: its creation id | 0x80000000),
//     Player u16 net id, charPtr u16 length and the bytes, BOOL u8,
//     Vector3 three u32 float bits, any other u32,
//
// and sends it to that client, to every client when the call names none, or
// keeps it on an entity without an owner until the entity has one.

#include "stategta5/engine/natives/RpcNatives.h"

#include "stategta5/engine/core/CallingResourceHash.h"
#include "stategta5/engine/core/ComponentSetup.h"
#include "scripting/PlayerArgument.h"
#include "stategta5/engine/intake/RequestedCreations.h"
#include "stategta5/engine/core/ServerGameState.h"

#include "clients/ClientData.h"
#include "clients/ClientRegistry.h"
#include "NameHash.h"
#include "NativeHash.h"
#include "RpcConfiguration.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"
#include "console/Console.h"
#include "state/ScriptHandlePool.h"

#include <fmt/printf.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace ky
{
namespace
{
constexpr uint32_t kPendingEntityBit = 0x80000000;
// Creating natives of the "object" kind hand out references above this.
constexpr uint32_t kObjectReferenceBase = 16777216;

using ArgumentType = RpcConfiguration::ArgumentType;

// Two generators of creation ids, one per kind of creating native. Owner:
// whichever script thread calls; the mutex serialises them.
class CreationIds
{
public:
	uint32_t Next(bool objectKind)
	{
		std::lock_guard lock(m_mutex);
		if (objectKind)
		{
			m_object = uint32_t(uint64_t(m_object) * 12820163 % 0xFFFFFF);
			return m_object;
		}
		m_entity = uint32_t(uint64_t(m_entity) * 48271 % 2147483647);
		return m_entity;
	}

private:
	std::mutex m_mutex;
	uint32_t m_entity = 1;
	uint32_t m_object = 1;
};

CreationIds& GetCreationIds()
{
	static CreationIds ids;
	return ids;
}

// What a forwarded setter sent last, per entity handle, for its getter.
// Owner: script threads; the mutex guards the map.
struct RecordedValue
{
	bool vector = false;
	std::array<uint32_t, 3> words{};
};

class RecordedValues
{
public:
	void Record(const std::string& getter, int32_t handle, const RecordedValue& value)
	{
		std::lock_guard lock(m_mutex);
		m_values[{ getter, handle }] = value;
	}

	std::optional<RecordedValue> Find(const std::string& getter, int32_t handle)
	{
		std::lock_guard lock(m_mutex);
		auto it = m_values.find({ getter, handle });
		return it == m_values.end() ? std::nullopt : std::optional(it->second);
	}

private:
	std::mutex m_mutex;
	std::map<std::pair<std::string, int32_t>, RecordedValue> m_values;
};

RecordedValues& GetRecordedValues()
{
	static RecordedValues values;
	return values;
}

// Who a call is for: a client, every client, an entity still without an
// owner, or a creation still pending.
struct Target
{
	ClientRef client;
	bool all = false;
	sync::SyncEntityRef unowned;
};

// An entity handle as the message carries it, and the client it is for.
struct EntityArgument
{
	uint32_t wire = 0;
	Target target;
	bool known = false;
};

class RpcNative
{
public:
	RpcNative(ServerInstanceBase* instance, std::shared_ptr<RpcConfiguration::Native> native)
		: m_instance(instance), m_native(std::move(native)), m_creating(m_native->name.rfind("CREATE_", 0) == 0)
	{
	}

	void operator()(ScriptContext& context) const
	{
		ServerGameState* engine = ServerGameState::GetInstance();
		if (!engine)
		{
			return;
		}
		Target target = ResolveTarget(*engine, context);
		net::Buffer message;
		message.Write<uint32_t>(HashName("msgRpcNative", NameCase::AsWritten));
		message.Write<uint64_t>(m_native->hash);
		message.Write<uint32_t>(CallingResourceHash());
		uint32_t creationId = 0;
		if (m_creating)
		{
			creationId = GetCreationIds().Next(IsObjectKind());
			message.Write<uint32_t>(creationId);
		}
		WriteArguments(*engine, context, message);
		Deliver(target, message);

		if (m_creating)
		{
			context.SetResult<int32_t>(MakeCreationHandle(target, creationId));
		}
		else if (m_native->getter)
		{
			RecordForGetter(context);
		}
	}

private:
	bool IsObjectKind() const { return m_native->type == RpcConfiguration::RpcType::Object; }

	ClientRegistry* Clients() const { return m_instance->GetComponent<ClientRegistry>().GetRef(); }

	EntityArgument ResolveEntity(ServerGameState& engine, int32_t handle) const
	{
		EntityArgument argument;
		if (sync::SyncEntityRef entity = engine.GetEntityByHandle(handle))
		{
			argument.known = true;
			argument.wire = entity->objectId;
			argument.target.client = entity->GetOwner();
			if (!argument.target.client)
			{
				argument.target.unowned = entity;
			}
			return argument;
		}
		// A handle of a creation still pending: its id, and its client.
		ScriptHandlePool& pool = GetScriptHandlePool();
		std::shared_lock lock(pool.lock);
		int32_t slot = (handle - kScriptHandleBase) >> 8;
		HandleEntry* entry = handle >= kScriptHandleBase ? pool.GetEntry(slot) : nullptr;
		if (entry && !pool.IsFree(slot) && pool.Generation(slot) == (handle & 0xFF) &&
		    entry->kind == HandleKind::RequestedCreation)
		{
			if (std::shared_ptr<RequestedCreation> creation = GetRequestedCreations().Find(entry->key))
			{
				argument.known = true;
				argument.wire = entry->key | kPendingEntityBit;
				argument.target.client = creation->client.lock();
			}
		}
		return argument;
	}

	// A player's own entity names the client; without one, the player itself.
	Target ResolvePlayer(ServerGameState& engine, const ScriptContext& context, int index) const
	{
		Target target;
		ClientRef client = PlayerArgument(Clients(), context, index);
		if (!client)
		{
			return target;
		}
		if (auto data = client->GetData("playerEntity"))
		{
			EntityArgument entity = ResolveEntity(engine, int32_t(AnyCast<uint32_t>(data)));
			if (entity.known)
			{
				return entity.target;
			}
		}
		target.client = client;
		return target;
	}

	// An entity argument below the first script handle is a player's net id.
	Target ResolveEntityTarget(ServerGameState& engine, const ScriptContext& context, int index) const
	{
		int32_t handle = context.GetArgument<int32_t>(index);
		return handle < kScriptHandleBase ? ResolvePlayer(engine, context, index) : ResolveEntity(engine, handle).target;
	}

	Target ResolveTarget(ServerGameState& engine, const ScriptContext& context) const
	{
		if (m_native->type != RpcConfiguration::RpcType::Ctx)
		{
			return ResolveEntityTarget(engine, context, 0);
		}
		switch (m_native->ctxType)
		{
			case ArgumentType::Entity:
				return ResolveEntityTarget(engine, context, m_native->ctxIdx);
			case ArgumentType::Player:
				return ResolvePlayer(engine, context, m_native->ctxIdx);
			default:
				return Target{ {}, true, {} };
		}
	}

	void WriteArguments(ServerGameState& engine, const ScriptContext& context, net::Buffer& message) const
	{
		int slot = 0;
		for (size_t i = 0; i < m_native->args.size(); ++i)
		{
			switch (m_native->args[i].type)
			{
				case ArgumentType::Entity:
					message.Write<uint32_t>(ResolveEntity(engine, context.GetArgument<int32_t>(slot)).wire);
					break;
				case ArgumentType::Player:
					message.Write<uint16_t>(uint16_t(PlayerNetIdArgument(context, slot).value_or(0xFFFF)));
					break;
				case ArgumentType::CharPtr:
				{
					const char* text = context.CheckArgument<const char*>(slot);
					size_t length = std::min<size_t>(std::strlen(text), UINT16_MAX);
					message.Write<uint16_t>(uint16_t(length));
					message.Write(text, length);
					break;
				}
				case ArgumentType::Bool:
					message.Write<uint8_t>(context.GetArgument<uint8_t>(slot) != 0 ? 1 : 0);
					break;
				case ArgumentType::Vector3:
					message.Write<uint32_t>(context.GetArgument<uint32_t>(slot++));
					message.Write<uint32_t>(context.GetArgument<uint32_t>(slot++));
					message.Write<uint32_t>(context.GetArgument<uint32_t>(slot));
					break;
				default:
					message.Write<uint32_t>(context.GetArgument<uint32_t>(slot));
					break;
			}
			++slot;
		}
	}

	void Deliver(const Target& target, const net::Buffer& message) const
	{
		if (target.all)
		{
			Clients()->ForAllClients([&](const ClientRef& client) { client->SendPacket(1, message, NetPacketType_Reliable); });
		}
		else if (target.client)
		{
			target.client->SendPacket(1, message, NetPacketType_Reliable);
		}
		else if (target.unowned)
		{
			std::unique_lock lock(target.unowned->clientSetsLock);
			target.unowned->ownerCallbacks.push_back(
			    [message](const ClientRef& owner) { owner->SendPacket(1, message, NetPacketType_Reliable); });
			target.unowned->hasOwnerCallbacks.store(true, std::memory_order_release);
		}
	}

	// The script's name for what the client will make.
	int32_t MakeCreationHandle(const Target& target, uint32_t creationId) const
	{
		if (IsObjectKind())
		{
			return int32_t(creationId + kObjectReferenceBase);
		}
		auto creation = std::make_shared<RequestedCreation>();
		creation->client = target.client;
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

	void RecordForGetter(const ScriptContext& context) const
	{
		const RpcConfiguration::Getter& getter = *m_native->getter;
		int first = getter.returnArgStart;
		if (first < 0 || first + 3 > kMaxNativeSlots)
		{
			return;
		}
		RecordedValue value;
		value.vector = getter.returnType == ArgumentType::Vector3;
		for (int i = 0; i < (value.vector ? 3 : 1); ++i)
		{
			value.words[size_t(i)] = context.GetArgument<uint32_t>(first + i);
		}
		GetRecordedValues().Record(getter.name, context.GetArgument<int32_t>(0), value);
	}

	ServerInstanceBase* m_instance;
	std::shared_ptr<RpcConfiguration::Native> m_native;
	bool m_creating;
};

// The getter's own handler for an entity the server holds; otherwise what
// the forwarded setter recorded for the handle (0 when nothing).
NativeHandler MakeGetterWrapper(const std::string& getter)
{
	boost::optional<NativeHandler> previous = ScriptEngine::GetNativeHandler(HashNativeName(getter));
	return [getter, previous](ScriptContext& context) {
		int32_t handle = context.GetArgument<int32_t>(0);
		ServerGameState* engine = ServerGameState::GetInstance();
		if (previous && engine && engine->GetEntityByHandle(handle))
		{
			(*previous)(context);
			return;
		}
		std::optional<RecordedValue> value = GetRecordedValues().Find(getter, handle);
		uint64_t* slots = context.GetSlots();
		context.SetResult<uint32_t>(value ? value->words[0] : 0);
		if (value && value->vector)
		{
			slots[1] = value->words[1];
			slots[2] = value->words[2];
		}
	};
}

// A client's creation that carries a pending token takes over the script's
// handle; the token's entry is done then.
bool BindRequestedCreation(const sync::SyncEntityRef& entity)
{
	if (entity->creationToken == 0)
	{
		return true;
	}
	std::shared_ptr<RequestedCreation> creation = GetRequestedCreations().Take(entity->creationToken);
	HandleEntry* entry = creation ? creation->handle.load() : nullptr;
	if (!entry)
	{
		return true;
	}
	std::unique_lock sets(entity->clientSetsLock);
	ScriptHandlePool& pool = GetScriptHandlePool();
	std::unique_lock lock(pool.lock);
	if (entity->handleEntry == nullptr)
	{
		*entry = HandleEntry{ HandleKind::Entity, entity->objectId, entity.get() };
		entity->handleEntry = entry;
	}
	return true;
}

// A client that leaves takes its pending creations with it.
void ForgetCreationsOf(Client* client)
{
	ScriptHandlePool& pool = GetScriptHandlePool();
	GetRequestedCreations().EraseIf(
	    [client](const std::shared_ptr<RequestedCreation>& creation) {
		    ClientRef target = creation->client.lock();
		    return !target || target.get() == client;
	    },
	    [&pool](const std::shared_ptr<RequestedCreation>& creation) {
		    if (HandleEntry* entry = creation->handle.exchange(nullptr))
		    {
			    std::unique_lock lock(pool.lock);
			    pool.Free(entry);
		    }
	    });
}
}

std::string RpcDescriptionPath()
{
	return fmt::sprintf("ostra:/scripting/rpc_natives%s.json", "");
}

bool RegisterRpcNatives(ServerInstanceBase* instance, const std::string& path)
{
	if (!ServesThisGame())
	{
		return true;
	}
	std::shared_ptr<RpcConfiguration> description = RpcConfiguration::Load(path);
	if (!description)
	{
		console::Printf("server",
		                "Could not load rpc_natives%s.json. Is the server running from the correct directory, and is ostra_dir set?\n",
		                "");
		return true;
	}
	auto clients = instance->GetComponent<ClientRegistry>();
	clients->OnClientMade.Connect([](const ClientRef& client) {
		Client* raw = client.get();
		client->OnDropped.Connect([raw] { ForgetCreationsOf(raw); });
	});
	if (ServerGameState* engine = GetServerGameState(instance))
	{
		engine->entityCreationHooks.push_back(&BindRequestedCreation);
	}
	for (const auto& native : description->GetNatives())
	{
		ScriptEngine::RegisterNativeHandler(native->name, RpcNative(instance, native));
		if (native->getter)
		{
			ScriptEngine::RegisterNativeHandler(native->getter->name, MakeGetterWrapper(native->getter->name));
		}
	}
	return true;
}
}
