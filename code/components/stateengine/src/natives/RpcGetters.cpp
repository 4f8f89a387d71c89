#include "stateengine/src/natives/RpcGetters.h"

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/natives/EntityArgument.h"
#include "stateengine/src/natives/FloatArgument.h"
#include "stateengine/src/natives/RpcObjects.h"
#include "stateengine/src/natives/RpcTargets.h"

#include "NativeHash.h"
#include "ScriptWarnings.h"
#include "clients/ClientRegistry.h"
#include "scripting/PlayerArgument.h"

#include <algorithm>
#include <map>
#include <string>

namespace ky
{
namespace
{
using RpcType = RpcConfiguration::RpcType;
using ArgumentType = RpcConfiguration::ArgumentType;

void Answer(ScriptContext& context, const RecordedValue& value)
{
	context.SetResult<uint32_t>(value.values[0]);
	uint64_t* slots = context.GetSlots();
	for (int i = 1; i < value.words; ++i)
	{
		slots[i] = value.values[size_t(i)];
	}
}

RecordedValue Zero(const RpcConfiguration::Getter& getter)
{
	RecordedValue zero;
	zero.words = getter.returnType == ArgumentType::Vector3 ? 3 : 1;
	return zero;
}

class GetterHandler
{
public:
	GetterHandler(std::shared_ptr<const RpcConfiguration::Native> setter, boost::optional<NativeHandler> reader)
		: m_setter(std::move(setter)), m_reader(std::move(reader)), m_identifier(HashNativeName(m_setter->getter->name))
	{
	}

	void operator()(ScriptContext& context) const
	{
		ServerGameState* engine = ServerGameState::GetInstance();
		if (!engine)
		{
			Answer(context, Zero(Getter()));
			return;
		}
		if (m_setter->type == RpcType::Object)
		{
			OfObject(context);
		}
		else if (m_setter->type == RpcType::Ctx && m_setter->ctxType == ArgumentType::Player)
		{
			OfPlayer(*engine, context);
		}
		else
		{
			OfEntity(*engine, context);
		}
	}

private:
	const RpcConfiguration::Getter& Getter() const { return *m_setter->getter; }

	void AnswerKept(ScriptContext& context, const std::optional<RecordedValue>& kept) const
	{
		Answer(context, kept ? *kept : Zero(Getter()));
	}

	void OfObject(ScriptContext& context) const
	{
		int32_t handle = context.GetArgument<int32_t>(0);
		std::optional<uint32_t> id = RpcObjects::IdOfHandle(handle);
		auto kept = id ? GetRpcObjects().Recorded(*id, Getter().name) : std::nullopt;
		if (!kept)
		{
			FailInvalidObject(handle);
		}
		AnswerKept(context, *kept);
	}

	// A player's reader knows the player's state, and answers as it would
	// without the setter when the player has no ped.
	void OfPlayer(ServerGameState& engine, ScriptContext& context) const
	{
		if (m_reader)
		{
			(*m_reader)(context);
			return;
		}
		RpcEntity ped;
		ped.entity = PlayerPed(engine, PlayerArgument(engine.GetClientRegistry(), context, 0));
		AnswerKept(context, Recorded(ped, Getter().name));
	}

	void OfEntity(ServerGameState& engine, ScriptContext& context) const
	{
		int32_t handle = EntityHandleArgument(context, 0);
		RpcEntity target = ResolveRpcEntity(engine, handle);
		switch (target.found)
		{
			case RpcEntity::Found::Nothing:
				FailInvalidEntity(handle);
			case RpcEntity::Found::NoPlayer:
				scripting::WarningOncef(Getter().name, "players",
				                        "%s was given player %d, who is not connected or has no ped yet; it answered "
				                        "0 (this warning is shown once per resource).",
				                        Getter().name, handle);
				Answer(context, Zero(Getter()));
				return;
			case RpcEntity::Found::PendingCreation:
				if (!target.client && !target.waiting)
				{
					// Its player left, or the entity it waited on went, first.
					FailInvalidEntity(handle);
				}
				AnswerKept(context, Recorded(target, Getter().name));
				return;
			case RpcEntity::Found::Entity:
				break;
		}
		if (!m_reader)
		{
			AnswerKept(context, Recorded(target, Getter().name));
			return;
		}
		// The reader takes the entity's own handle as a number, also where the
		// script gave a player's net id or its text, in a call of its own.
		uint64_t slots[kMaxNativeSlots] = { uint32_t(engine.MakeScriptHandle(target.entity)) };
		ArgumentRecord record;
		record.Mark(0, ArgumentKind::Integer);
		NativeCallArguments described(slots, m_identifier, record);
		ScriptContext reading(slots, 1);
		(*m_reader)(reading);
		context.SetResult<uint64_t>(slots[0]);
		std::copy(slots + 1, slots + 3, context.GetSlots() + 1);
	}

	std::shared_ptr<const RpcConfiguration::Native> m_setter;
	boost::optional<NativeHandler> m_reader;
	uint64_t m_identifier;
};
}

std::optional<RecordedValue> ValueForGetter(const RpcConfiguration::Getter& getter, const ScriptContext& context)
{
	RecordedValue value;
	value.words = getter.returnType == ArgumentType::Vector3 ? 3 : 1;
	int first = getter.returnArgStart;
	if (first < 0 || first + value.words > context.GetArgumentCount())
	{
		return std::nullopt;
	}
	bool floats = getter.returnType == ArgumentType::Float || getter.returnType == ArgumentType::Vector3;
	// Read as the call sent it: a text can stand here only where the setter
	// takes a hash (any other text failed the call), and it sent the name hash.
	for (int i = 0; i < value.words; ++i)
	{
		value.values[size_t(i)] = floats ? FloatArgumentBits(context, first + i) : context.GetHashArgument(first + i);
	}
	return value;
}

NativeHandler MakeGetterHandler(std::shared_ptr<const RpcConfiguration::Native> setter)
{
	// Later registrations (another server instance's) find this wrapper in
	// the table and wrap the same reader.
	static std::map<std::string, boost::optional<NativeHandler>> readers;
	const std::string& getter = setter->getter->name;
	auto known = readers.try_emplace(getter, ScriptEngine::GetNativeHandler(HashNativeName(getter))).first;
	return GetterHandler(std::move(setter), known->second);
}
}
