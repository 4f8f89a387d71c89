#pragma once

// The natives through which scripts read synchronised entities and players:
// one table of rows (EntityReaderTable.cpp), each naming the tree accessor it
// reads, the record field, how the field becomes the native's result and
// what the native answers when the tree has no such node; one handler serves
// every row. Rows that need more than a field (an index argument, a choice
// argument, pointer results, a gate field) are kinds of row, not handlers.

#include "stateengine/src/sync/NodeProgram.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/records/Pool.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

namespace ky
{
class ScriptContext;
class ServerGameState;
}

namespace ky::entity_readers
{
// What an accessor hands a row: a record in the tree, or a value computed
// into the scratch (position, model hash and the other out-value slots).
// Each accessor writes what its rows read before it answers, so the
// scratch starts unset.
union Scratch
{
	uint8_t bytes[16];
	float floats[4];
};
using Reader = const void* (*)(sync::SyncTreeBase& tree, Scratch& scratch);

// A set of entity types (the games' types are below 32); empty: every type.
using TypeMask = uint32_t;

constexpr TypeMask TypesOf(std::initializer_list<int> types)
{
	TypeMask mask = 0;
	for (int type : types)
	{
		mask |= TypeMask(1) << type;
	}
	return mask;
}

constexpr bool MaskHolds(TypeMask mask, int32_t type)
{
	return mask == 0 || (type >= 0 && type < 32 && ((mask >> type) & 1) != 0);
}

// Answers by entity type, read without the tree: a number per type and,
// for text results, a text per type (null answers a null string).
struct TypeAnswers
{
	int8_t numbers[32] = {};
	const char* texts[32] = {};
};

// GET_ENTITY_TYPE's answers from a game's type numbers: 1 for a ped, 2 for a
// vehicle, 3 for an object, 0 for the rest.
constexpr TypeAnswers EntityTypeClasses(TypeMask peds, TypeMask vehicles, TypeMask objects)
{
	TypeAnswers answers;
	for (int type = 0; type < 32; ++type)
	{
		TypeMask bit = TypeMask(1) << type;
		answers.numbers[type] = (peds & bit) ? 1 : (vehicles & bit) ? 2 : (objects & bit) ? 3 : 0;
	}
	return answers;
}

// A text for each type named, null for the rest.
constexpr TypeAnswers NamedTypes(std::initializer_list<std::pair<int, const char*>> names)
{
	TypeAnswers answers;
	for (const auto& [type, name] : names)
	{
		answers.texts[type] = name;
	}
	return answers;
}

// 1 for the one type, 0 for the rest.
constexpr TypeAnswers OnlyType(int type)
{
	TypeAnswers answers;
	answers.numbers[type] = 1;
	return answers;
}

// How the first argument names what is read.
enum class Target : uint8_t
{
	Entity, // a script handle
	Player, // a player's net id, as a number or decimal text; its player entity is read
};

enum class Result : uint8_t
{
	Int,
	Bool,
	Float,
	Handle, // the field is an object id; the result is that entity's script handle, 0 for none
	Vector, // three floats from the field on
	Text,   // a terminated copy of the field's bytes
	Outs,   // `count` fields from the field on, written through the pointer arguments; the result is
	        // true when they were read from the node
	Handles, // the script handles of every entity of the source's types, as a packed list
	Delete,  // the entity, when the source's types hold its type, is removed from the world
};

enum class Convert : uint8_t
{
	Plain,
	Not,
	Equals,     // field == constant
	Length,     // length of the three floats from the field on
	Degrees,    // radians to degrees in [0, 360)
	DegreesFromNegative, // radians to degrees, a negative result turned once by 360
	WrapDegrees, // degrees to [0, 360)
	TyreBurst,  // the tyre status at the index: burst (not 0), or with argument 2 set, on its rim (2)
	NoRoll,     // a vector of the first float, 0 and the second float
	HashText,   // a Text row's 32-bit field as "0x" and 8 lower-case hex digits; null for 0
};

enum class Gate : uint8_t
{
	None,
	NonZero,    // the gate field is set
	Zero,       // the gate field is clear
	BelowOne,   // the gate field is below 1
	BitAtIndex, // bit (index) of the gate field is set
};

// What the second argument does.
enum class Argument : uint8_t
{
	None,
	Index,  // an array index: the field is entry (argument + indexBias); outside 0..count-1 the row answers `outside`
	Choice, // true reads `otherField` instead of `field`
};

enum class Registration : uint8_t
{
	AtLoad,
	// The wanted-level natives: registered when a server instance is made.
	OnServerCreate,
};

// A source without a reader has no node: its rows answer `absent`.
struct Source
{
	Reader reader = nullptr;
	sync::FieldRef field{};
	// The entity types this source is read for.
	TypeMask types = 0;
};

struct ReaderRow
{
	const char* name;
	Target target;
	Result result;
	// The first source that serves the entity's type and whose accessor
	// answers is read; the second is for natives that read one of two node
	// kinds (entity health, landing gear) or read by type (rotation).
	Source source;
	Source second{};
	Convert convert = Convert::Plain;
	double constant = 0;
	// Answered when the tree has neither node.
	double absent = 0;
	Argument argument = Argument::None;
	int8_t indexBias = 0;
	// Entries of the indexed array, fields of an Outs row, bytes of a Text row.
	uint8_t count = 1;
	// Answered for an index outside the array.
	double outside = 0;
	sync::FieldRef otherField{};
	Gate gate = Gate::None;
	sync::FieldRef gateField{};
	// Answered when the gate is shut.
	double shut = 0;
	Registration registration = Registration::AtLoad;
	// The answer is the empty task type of the build (531 from 2060, else 530)
	// for an index outside the array.
	bool emptyTaskOutside = false;
	// When set, the answer is the entity type's, and no node is read.
	const TypeAnswers* byType = nullptr;
};

// The rows of the build: the common rows, each replaced by the game's row of
// the same name, then the game's rows of natives the common rows lack.
std::span<const ReaderRow> ReaderRows();

// The entity of the player the native's first argument names (a net id), or
// none.
sync::SyncEntityRef PlayerEntity(ServerGameState* engine, ScriptContext& context);

// Runs one row for a native call; throws with the script's error text for a
// handle that names no entity.
void RunReader(const ReaderRow& row, ServerGameState* engine, ScriptContext& context);
}

namespace ky
{
// The reading natives of the given registration.
void RegisterEntityReaders(entity_readers::Registration registration);
}
