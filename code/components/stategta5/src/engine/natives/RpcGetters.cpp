/*
 * Keeps the last value sent for each getter name and key in one map shared by the process, and
 * builds the handlers that read it back. RecordForGetter copies raw 32-bit words out of a setter's
 * arguments. A getter's handler turns its own first argument into a key through RecordKeyOf, then
 * answers from the map, from the server's reader or with 0.
 */
#include "stategta5/src/engine/natives/RpcGetters.h"

#include "stategta5/src/engine/core/ServerGameState.h"
#include "stategta5/src/engine/natives/RpcTargets.h"

#include "NativeHash.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>

namespace ky
{
namespace
{
struct RecordedValue
{
	int words = 1;
	std::array<uint32_t, 3> values{};
};

class RecordedValues
{
public:
	void Record(const std::string& getter, int32_t key, const RecordedValue& value)
	{
		std::lock_guard lock(m_mutex);
		m_values[{ getter, key }] = value;
	}

	std::optional<RecordedValue> Find(const std::string& getter, int32_t key)
	{
		std::lock_guard lock(m_mutex);
		auto it = m_values.find({ getter, key });
		// Hands out a copy, so the caller can use it after the lock is released.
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

void Answer(ScriptContext& context, const RecordedValue& value)
{
	context.SetResult<uint32_t>(value.values[0]);
	// Each component takes a 64-bit slot of its own, so a vector fills slots 0 to 2.
	uint64_t* slots = context.GetSlots();
	for (int i = 1; i < value.words; ++i)
	{
		slots[i] = value.values[size_t(i)];
	}
}
}

void RecordForGetter(const RpcConfiguration::Getter& getter, int32_t key, const ScriptContext& context)
{
	RecordedValue value;
	value.words = getter.returnType == RpcConfiguration::ArgumentType::Vector3 ? 3 : 1;
	int first = getter.returnArgStart;
	// A vector starting at argument 2 needs five arguments; with four, nothing is stored and an
	// earlier value stays.
	if (first < 0 || first + value.words > context.GetArgumentCount())
	{
		return;
	}
	for (int i = 0; i < value.words; ++i)
	{
		value.values[size_t(i)] = context.GetArgument<uint32_t>(first + i);
	}
	GetRecordedValues().Record(getter.name, key, value);
}

NativeHandler MakeGetterHandler(const std::string& getter)
{
	// Later registrations (another server instance's) find this wrapper in
	// the table and wrap the same reader.
	static std::map<std::string, boost::optional<NativeHandler>> readers;
	auto known = readers.try_emplace(getter, ScriptEngine::GetNativeHandler(HashNativeName(getter))).first;
	boost::optional<NativeHandler> reader = known->second;
	return [getter, reader](ScriptContext& context) {
		ServerGameState* engine = ServerGameState::GetInstance();
		if (!engine)
		{
			context.SetResult<uint32_t>(0);
			return;
		}
		std::optional<int32_t> key = RecordKeyOf(*engine, context.GetArgument<int32_t>(0));
		sync::SyncEntityRef held = key ? engine->GetEntityByHandle(*key) : sync::SyncEntityRef{};
		std::optional<RecordedValue> recorded;
		// A held entity without a sync tree counts as not held here, so a recorded value goes
		// before the reader.
		if (key && !(reader && held && held->syncTree))
		{
			recorded = GetRecordedValues().Find(getter, *key);
		}
		if (recorded)
		{
			Answer(context, *recorded);
		}
		else if (reader)
		{
			(*reader)(context);
		}
		else
		{
			context.SetResult<uint32_t>(0);
		}
	};
}
}
