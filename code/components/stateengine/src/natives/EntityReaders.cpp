// The one handler of the entity natives: resolve the entity or the player's
// entity, find the row's record, then index, gate, convert and answer; or
// answer by the entity's type, list the entities of some types, or remove
// the entity.

#include "stateengine/src/natives/EntityReaders.h"

#include "stateengine/src/natives/EntityArgument.h"
#include "scripting/PlayerArgument.h"
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/entities/EntityList.h"

#include "clients/ClientRegistry.h"
#include "core/GameServerComms.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"

#include <fmt/format.h>
#include <msgpack.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace ky::entity_readers
{
namespace
{
size_t FieldBytes(sync::FieldType type)
{
	switch (type)
	{
		case sync::FieldType::Bool:
		case sync::FieldType::U8:
			return 1;
		case sync::FieldType::U16:
		case sync::FieldType::I16:
			return 2;
		default:
			return 4;
	}
}

template<typename T>
T Load(const uint8_t* at)
{
	T value;
	std::memcpy(&value, at, sizeof(T));
	return value;
}

double ReadField(const void* record, sync::FieldRef field, size_t byteOffset = 0)
{
	const uint8_t* at = static_cast<const uint8_t*>(record) + field.offset + byteOffset;
	switch (field.type)
	{
		case sync::FieldType::Bool:
			return Load<bool>(at) ? 1 : 0;
		case sync::FieldType::U8:
			return Load<uint8_t>(at);
		case sync::FieldType::U16:
			return Load<uint16_t>(at);
		case sync::FieldType::I16:
			return Load<int16_t>(at);
		case sync::FieldType::U32:
			return Load<uint32_t>(at);
		case sync::FieldType::I32:
			return Load<int32_t>(at);
		case sync::FieldType::F32:
			return Load<float>(at);
		default:
			return 0;
	}
}

// The games' own factor, in single precision.
constexpr float kDegreesPerRadian = 57.295776f;

float Wrap360(double degrees)
{
	double wrapped = std::fmod(degrees, 360.0);
	return float(wrapped < 0 ? wrapped + 360.0 : wrapped);
}

void SetVector(ScriptContext& context, float x, float y, float z)
{
	context.SetResult<float>(x);
	uint64_t* slots = context.GetSlots();
	slots[1] = 0;
	slots[2] = 0;
	std::memcpy(&slots[1], &y, sizeof(y));
	std::memcpy(&slots[2], &z, sizeof(z));
}

// A pointer result's cell takes the field's width: one byte for a flag, four
// bytes (an integer, or a float's bits) for the rest, which is what the
// runtimes' cells hold.
void WriteCell(void* cell, sync::FieldType type, double value)
{
	if (cell == nullptr)
	{
		return;
	}
	if (type == sync::FieldType::Bool)
	{
		uint8_t flag = value != 0 ? 1 : 0;
		std::memcpy(cell, &flag, sizeof(flag));
		return;
	}
	uint32_t bits;
	if (type == sync::FieldType::F32)
	{
		float asFloat = float(value);
		std::memcpy(&bits, &asFloat, sizeof(bits));
	}
	else
	{
		bits = uint32_t(int32_t(int64_t(value)));
	}
	std::memcpy(cell, &bits, sizeof(bits));
}

// Writes a scalar answer in the row's result form.
void Answer(const ReaderRow& row, ServerGameState* engine, ScriptContext& context, double value)
{
	switch (row.result)
	{
		case Result::Bool:
			context.SetResult<int32_t>(value != 0 ? 1 : 0);
			return;
		case Result::Float:
			context.SetResult<float>(float(value));
			return;
		case Result::Handle:
		{
			int32_t handle = 0;
			if (value > 0 && value < kInvalidObjectId)
			{
				if (sync::SyncEntityRef entity = engine->GetEntityByObjectId(uint32_t(value)))
				{
					handle = engine->MakeScriptHandle(entity);
				}
			}
			context.SetResult<int32_t>(handle);
			return;
		}
		case Result::Vector:
			SetVector(context, float(value), float(value), float(value));
			return;
		case Result::Text:
			context.SetResult<const char*>(nullptr);
			return;
		case Result::Outs:
			for (int i = 0; i < row.count; ++i)
			{
				WriteCell(context.GetArgument<void*>(1 + i), row.source.field.type, 0);
			}
			context.SetResult<int32_t>(0);
			return;
		default:
			context.SetResult<int32_t>(int32_t(int64_t(value)));
			return;
	}
}

void AnswerFields(const ReaderRow& row, ScriptContext& context, const void* record, sync::FieldRef field)
{
	const size_t step = FieldBytes(field.type);
	if (row.result == Result::Vector && field.type == sync::FieldType::F32 && row.convert == Convert::Plain)
	{
		// Three floats in a row (positions, velocities): copied as they are.
		float xyz[3];
		std::memcpy(xyz, static_cast<const uint8_t*>(record) + field.offset, sizeof(xyz));
		SetVector(context, xyz[0], xyz[1], xyz[2]);
		return;
	}
	if (row.result == Result::Vector)
	{
		float x = float(ReadField(record, field)), y = float(ReadField(record, field, step));
		if (row.convert == Convert::NoRoll)
		{
			SetVector(context, x, 0.0f, y);
		}
		else
		{
			SetVector(context, x, y, float(ReadField(record, field, 2 * step)));
		}
		return;
	}
	if (row.result == Result::Text)
	{
		// Valid until the thread's next text answer, which is after the
		// runtime has copied this one.
		thread_local char text[256];
		if (row.convert == Convert::HashText)
		{
			uint32_t hash = uint32_t(ReadField(record, field));
			// Formatted into a string, not straight into the buffer: GCC with
			// the sanitizers takes many minutes over format_to_n here.
			std::string hex = fmt::format("0x{:08x}", hash);
			std::memcpy(text, hex.c_str(), hex.size() + 1);
			context.SetResult<const char*>(hash != 0 ? text : nullptr);
			return;
		}
		size_t bytes = std::min<size_t>(row.count, sizeof(text) - 1);
		std::memcpy(text, static_cast<const uint8_t*>(record) + field.offset, bytes);
		text[bytes] = '\0';
		context.SetResult<const char*>(text);
		return;
	}
	// Outs: each field through its pointer argument; the native's own
	// result says the fields were read.
	for (int i = 0; i < row.count; ++i)
	{
		WriteCell(context.GetArgument<void*>(1 + i), field.type, ReadField(record, field, i * step));
	}
	context.SetResult<int32_t>(1);
}

bool GateOpen(const ReaderRow& row, const void* record, int index)
{
	if (row.gate == Gate::None)
	{
		return true;
	}
	double gate = ReadField(record, row.gateField);
	switch (row.gate)
	{
		case Gate::NonZero:
			return gate != 0;
		case Gate::Zero:
			return gate == 0;
		case Gate::BelowOne:
			return gate < 1;
		case Gate::BitAtIndex:
			return index >= 0 && index < 64 && ((uint64_t(gate) >> index) & 1) != 0;
		default:
			return true;
	}
}

double ConvertValue(const ReaderRow& row, ScriptContext& context, const void* record, sync::FieldRef field,
                    double value)
{
	switch (row.convert)
	{
		case Convert::Not:
			return value == 0 ? 1 : 0;
		case Convert::Equals:
			return value == row.constant ? 1 : 0;
		case Convert::Length:
		{
			double y = ReadField(record, field, 4), z = ReadField(record, field, 8);
			return std::sqrt(float(value * value + y * y + z * z));
		}
		case Convert::Degrees:
			return Wrap360(value * 180.0 / 3.14159265358979323846);
		case Convert::DegreesFromNegative:
		{
			float degrees = float(value) * kDegreesPerRadian;
			return degrees < 0 ? degrees + 360.0f : degrees;
		}
		case Convert::WrapDegrees:
			return Wrap360(value);
		case Convert::TyreBurst:
			return (context.GetArgument<int32_t>(2) != 0 ? value == 2 : value != 0) ? 1 : 0;
		default:
			return value;
	}
}

}

sync::SyncEntityRef PlayerEntity(ServerGameState* engine, ScriptContext& context)
{
	ClientRef client = PlayerArgument(engine->GetClientRegistry(), context, 0);
	if (!client)
	{
		return {};
	}
	return engine->GetClientData(client)->GetPlayerEntity();
}

namespace
{
int32_t EmptyTaskType()
{
	return sync::EnforcedBuild() >= 2060 ? 531 : 530;
}

// The script handles of the world's entities of the types, as a packed
// list; valid until the thread's next list answer, which is after the
// runtime has copied this one.
void AnswerHandles(ServerGameState* engine, ScriptContext& context, TypeMask types)
{
	std::vector<sync::SyncEntityRef> found;
	if (engine)
	{
		std::shared_lock lock(engine->entityListLock);
		for (const sync::SyncEntityRef& entity : engine->entityList)
		{
			if (entity->syncTree && MaskHolds(types, entity->type))
			{
				found.push_back(entity);
			}
		}
	}
	thread_local msgpack::sbuffer packed;
	packed.clear();
	msgpack::packer packer(packed);
	packer.pack_array(uint32_t(found.size()));
	for (const sync::SyncEntityRef& entity : found)
	{
		packer.pack(engine->MakeScriptHandle(entity));
	}
	uint64_t* slots = context.GetSlots();
	slots[0] = reinterpret_cast<uintptr_t>(packed.data());
	slots[1] = packed.size();
}

// The removal is the sync thread's, as a client's removal is.
void Delete(ServerGameState* engine, const sync::SyncEntityRef& entity, TypeMask types)
{
	if (!MaskHolds(types, entity->type))
	{
		return;
	}
	uint16_t objectId = uint16_t(entity->objectId);
	gscomms_execute_callback_on_sync_thread([engine, objectId] { engine->RemoveClone({}, objectId); });
}

// The source's record, when it serves the type and the tree answers it.
const void* Read(const Source& source, sync::SyncTreeBase& tree, Scratch& scratch, int32_t type)
{
	return source.reader != nullptr && MaskHolds(source.types, type) ? source.reader(tree, scratch) : nullptr;
}

void AnswerByType(const ReaderRow& row, ServerGameState* engine, ScriptContext& context, int32_t type)
{
	bool known = type >= 0 && type < 32;
	if (row.result == Result::Text)
	{
		context.SetResult<const char*>(known ? row.byType->texts[type] : nullptr);
		return;
	}
	Answer(row, engine, context, known ? row.byType->numbers[type] : 0);
}
}

// Flattened: every native call runs it, and its steps are small.
[[gnu::flatten]] void RunReader(const ReaderRow& row, ServerGameState* engine, ScriptContext& context)
{
	if (row.result == Result::Handles)
	{
		AnswerHandles(engine, context, row.source.types);
		return;
	}
	sync::SyncEntityRef entity;
	if (row.target == Target::Entity)
	{
		entity = LiveEntityArgument(engine, context, 0);
	}
	else if (engine)
	{
		entity = PlayerEntity(engine, context);
	}
	if (!entity || !entity->syncTree)
	{
		Answer(row, engine, context, row.absent);
		return;
	}

	if (row.result == Result::Delete)
	{
		Delete(engine, entity, row.source.types);
		return;
	}
	if (row.byType != nullptr)
	{
		AnswerByType(row, engine, context, entity->type);
		return;
	}

	Scratch scratch;
	sync::SyncTreeBase& tree = *entity->syncTree;
	const Source* source = &row.source;
	const void* record = Read(row.source, tree, scratch, entity->type);
	if (record == nullptr)
	{
		source = &row.second;
		record = Read(row.second, tree, scratch, entity->type);
	}
	if (record == nullptr)
	{
		Answer(row, engine, context, row.absent);
		return;
	}

	sync::FieldRef field = source->field;
	int index = 0;
	size_t entryOffset = 0;
	if (row.argument == Argument::Index)
	{
		index = context.GetArgument<int32_t>(1) + row.indexBias;
		if (index < 0 || index >= row.count)
		{
			Answer(row, engine, context, row.emptyTaskOutside ? EmptyTaskType() : row.outside);
			return;
		}
		entryOffset = size_t(index) * field.stride;
	}
	else if (row.argument == Argument::Choice && context.GetArgument<int32_t>(1) != 0)
	{
		field = row.otherField;
	}
	if (!GateOpen(row, record, index))
	{
		Answer(row, engine, context, row.shut);
		return;
	}
	if (row.result == Result::Vector || row.result == Result::Text || row.result == Result::Outs)
	{
		AnswerFields(row, context, record, field);
		return;
	}
	Answer(row, engine, context, ConvertValue(row, context, record, field, ReadField(record, field, entryOffset)));
}
}

namespace ky
{
void RegisterEntityReaders(entity_readers::Registration registration)
{
	for (const entity_readers::ReaderRow& row : entity_readers::ReaderRows())
	{
		if (row.registration == registration)
		{
			ScriptEngine::RegisterNativeHandler(row.name, [row = &row](ScriptContext& context) {
				entity_readers::RunReader(*row, ServerGameState::GetInstance(), context);
			});
		}
	}
}
}
