#pragma once

// What the tables of entity natives are written with: the accessor readers,
// the scratch fields of the computed ones, and a row builder whose chained
// settings name what a row has beyond its field. Included by the tables
// alone.

#include "stateengine/src/natives/EntityReaders.h"

#include <cstring>

namespace ky::entity_readers
{
using sync::SyncTreeBase;

template<auto Accessor>
const void* RecordOf(SyncTreeBase& tree, Scratch&)
{
	return (tree.*Accessor)();
}

template<auto Accessor, typename Out>
const void* ValueOf(SyncTreeBase& tree, Scratch& scratch)
{
	Out value{};
	if (!(tree.*Accessor)(value))
	{
		return nullptr;
	}
	std::memcpy(scratch.bytes, &value, sizeof(value));
	return scratch.bytes;
}

// The computed readers the tables share.
const void* PositionOf(SyncTreeBase& tree, Scratch& scratch);
// The rotation, degrees, of a packed orientation (vehicles, objects,
// pickups) or of an object's angles.
const void* OrientationOf(SyncTreeBase& tree, Scratch& scratch);

constexpr sync::FieldRef ScratchFloat(int index)
{
	return sync::FieldRef{ uint16_t(index * 4), sync::FieldType::F32, 0 };
}

constexpr sync::FieldRef kScratchU32{ 0, sync::FieldType::U32, 0 };
constexpr sync::FieldRef kScratchBool{ 0, sync::FieldType::Bool, 0 };

#define KY_RECORD(accessor) &RecordOf<&SyncTreeBase::accessor>
#define KY_F(Record, member) KY_FIELD(sync::Record, member)
#define KY_AT(Record, member) KY_FIELD_AT(sync::Record, member)
#define KY_OF(Record, array, member) KY_FIELD_OF(sync::Record, array, member)

constexpr Reader kVehicleState = KY_RECORD(GetVehicleGameState);
constexpr Reader kAppearance = KY_RECORD(GetVehicleAppearance);
constexpr Reader kVehicleHealth = KY_RECORD(GetVehicleHealth);
constexpr Reader kDamage = KY_RECORD(GetVehicleDamageStatus);
constexpr Reader kPedState = KY_RECORD(GetPedGameState);
constexpr Reader kPedHealth = KY_RECORD(GetPedHealth);
constexpr Reader kMovement = KY_RECORD(GetPedMovementGroup);
constexpr Reader kTasks = KY_RECORD(GetPedTaskTree);
constexpr Reader kPlayerState = KY_RECORD(GetPlayerGameState);
constexpr Reader kWanted = KY_RECORD(GetPlayerWantedAndLOS);
constexpr Reader kHeliHealth = KY_RECORD(GetHeliHealth);
constexpr Reader kHeliControl = KY_RECORD(GetHeliControl);
constexpr Reader kBoat = KY_RECORD(GetBoatState);
constexpr Reader kPlane = KY_RECORD(GetPlaneGameState);
constexpr Reader kScriptState = KY_RECORD(GetEntityScriptGameState);

// Chained settings of a row.
struct Row : ReaderRow
{
	constexpr Row(const char* name, Result result, Reader reader, sync::FieldRef field, Target target = Target::Entity)
		: ReaderRow{ name, target, result, Source{ reader, field } }
	{
	}

	// A row that reads no node: it answers `absent` for every live entity.
	constexpr Row(const char* name, Result result) : ReaderRow{ name, Target::Entity, result, Source{} } {}

	constexpr Row& Or(Reader reader, sync::FieldRef field, TypeMask types = 0)
	{
		second = Source{ reader, field, types };
		return *this;
	}
	// The first source is read only for these types.
	constexpr Row& For(TypeMask types)
	{
		source.types = types;
		return *this;
	}
	constexpr Row& ByType(const TypeAnswers& answers)
	{
		byType = &answers;
		return *this;
	}
	constexpr Row& As(Convert how, double value = 0)
	{
		convert = how;
		constant = value;
		return *this;
	}
	constexpr Row& Absent(double value)
	{
		absent = value;
		return *this;
	}
	constexpr Row& Indexed(int bias, int entries, double outsideValue = 0)
	{
		argument = Argument::Index;
		indexBias = int8_t(bias);
		count = uint8_t(entries);
		outside = outsideValue;
		return *this;
	}
	constexpr Row& Choice(sync::FieldRef other)
	{
		argument = Argument::Choice;
		otherField = other;
		return *this;
	}
	constexpr Row& Outs(int fields)
	{
		count = uint8_t(fields);
		return *this;
	}
	constexpr Row& Gated(Gate test, sync::FieldRef field, double whenShut = 0)
	{
		gate = test;
		gateField = field;
		shut = whenShut;
		return *this;
	}
	constexpr Row& AtServerCreation()
	{
		registration = Registration::OnServerCreate;
		return *this;
	}
	constexpr Row& EmptyTaskOutside()
	{
		emptyTaskOutside = true;
		return *this;
	}
};

constexpr Target P = Target::Player;
}
