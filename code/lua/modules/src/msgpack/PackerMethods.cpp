// The packer methods, written once as a table of rows: each row names a
// method and says how it writes each value given after the packer. One
// closure per row carries the row's index; PackerMethod interprets it.

#include <cstdint>
#include <iterator>

#include "lauxlib.h"

#include "ModuleDialect.h"
#include "MsgpackEncoder.h"
#include "MsgpackOptions.h"
#include "PackerObject.h"

namespace luamsgpack
{
namespace
{
// The first three kinds are written by PackerMethod itself and ignore the arguments; WriteOne
// handles the rest, once for each argument.
enum class Writes
{
	Nil,            // one 0xc0 for the whole call
	True,           // one 0xc3 for the whole call
	False,          // one 0xc2 for the whole call
	Boolean,
	StringByOption, // header family chosen by the packer's string options
	StringFamily,   // a fixed header family
	Map,
	Array,
	Table,
	ShapeOnly,
	Any,
	Number,
	Integer,        // smallest form with `unsigned` on, else signed-only
	Unsigned,       // the low `bits` read as unsigned, smallest unsigned form
	Signed,         // the low `bits` read as signed, smallest form
	SignedOnly,     // the low `bits` read as signed, signed-only form
	FixedUnsigned,  // 0xcc..0xcf with the low `bits`
	FixedSigned,    // 0xd0..0xd3 with the low `bits`
	Float,
	Double,
	Vector,
};

// `bits` counts only for the Unsigned, Signed, SignedOnly and Fixed kinds, and `family` only for
// StringFamily. The other kinds never read them, so their rows carry filler values there.
struct MethodRow
{
	const char* name;
	Writes writes;
	int bits;
	StringFamily family;
};

// A row's position is the number stored in its closure, so rows can be added or moved freely.
// Aliases such as "null" and "nil" are separate rows with equal settings; a change to one must be
// repeated in the others.
constexpr MethodRow kMethodRows[] = {
	{"nil", Writes::Nil, 0, StringFamily::Str},
	{"null", Writes::Nil, 0, StringFamily::Str},
	{"true", Writes::True, 0, StringFamily::Str},
	{"t", Writes::True, 0, StringFamily::Str},
	{"false", Writes::False, 0, StringFamily::Str},
	{"f", Writes::False, 0, StringFamily::Str},
	{"boolean", Writes::Boolean, 0, StringFamily::Str},
	{"string", Writes::StringByOption, 0, StringFamily::Str},
	{"_string", Writes::StringFamily, 0, StringFamily::Str},
	{"string_compat", Writes::StringFamily, 0, StringFamily::OldRaw},
	{"binary", Writes::StringFamily, 0, StringFamily::Binary},
	{"map", Writes::Map, 0, StringFamily::Str},
	{"array", Writes::Array, 0, StringFamily::Str},
	{"table", Writes::Table, 0, StringFamily::Str},
	{"_table", Writes::ShapeOnly, 0, StringFamily::Str},
	{"any", Writes::Any, 0, StringFamily::Str},
	{"number", Writes::Number, 0, StringFamily::Str},
	{"integer", Writes::Integer, 64, StringFamily::Str},
	{"unsigned", Writes::Unsigned, 64, StringFamily::Str},
	{"uint64", Writes::Unsigned, 64, StringFamily::Str},
	{"unsigned_long_long", Writes::Unsigned, 64, StringFamily::Str},
	{"signed", Writes::Signed, 64, StringFamily::Str},
	{"int64", Writes::Signed, 64, StringFamily::Str},
	{"long_long", Writes::Signed, 64, StringFamily::Str},
	{"int32", Writes::Signed, 32, StringFamily::Str},
	{"long", Writes::Signed, 32, StringFamily::Str},
	{"uint32", Writes::Unsigned, 32, StringFamily::Str},
	{"unsigned_int", Writes::Unsigned, 32, StringFamily::Str},
	{"unsigned_long", Writes::Unsigned, 32, StringFamily::Str},
	{"int16", Writes::Signed, 16, StringFamily::Str},
	{"short", Writes::Signed, 16, StringFamily::Str},
	{"uint16", Writes::Unsigned, 16, StringFamily::Str},
	{"unsigned_short", Writes::Unsigned, 16, StringFamily::Str},
	{"int8", Writes::Signed, 8, StringFamily::Str},
	{"char", Writes::Signed, 8, StringFamily::Str},
	{"signed_char", Writes::Signed, 8, StringFamily::Str},
	{"uint8", Writes::Unsigned, 8, StringFamily::Str},
	{"unsigned_char", Writes::Unsigned, 8, StringFamily::Str},
	{"signed_int16", Writes::SignedOnly, 16, StringFamily::Str},
	{"signed_int32", Writes::SignedOnly, 32, StringFamily::Str},
	{"signed_int64", Writes::SignedOnly, 64, StringFamily::Str},
	{"fix_uint8", Writes::FixedUnsigned, 8, StringFamily::Str},
	{"fix_uint16", Writes::FixedUnsigned, 16, StringFamily::Str},
	{"fix_uint32", Writes::FixedUnsigned, 32, StringFamily::Str},
	{"fix_uint64", Writes::FixedUnsigned, 64, StringFamily::Str},
	{"fix_int8", Writes::FixedSigned, 8, StringFamily::Str},
	{"fix_int16", Writes::FixedSigned, 16, StringFamily::Str},
	{"fix_int32", Writes::FixedSigned, 32, StringFamily::Str},
	{"fix_int64", Writes::FixedSigned, 64, StringFamily::Str},
	{"float", Writes::Float, 0, StringFamily::Str},
	{"double", Writes::Double, 0, StringFamily::Str},
	{"vector", Writes::Vector, 0, StringFamily::Str},
};

// Container methods write their argument's elements at this level.
constexpr int kContainerMethodLevel = 1;

// Keeps the low `bits` bits: 300 at 8 bits gives 44, and -1 gives 255. Width 64 is handled apart
// because shifting a 64-bit value by 64 is undefined in C++.
uint64_t LowBits(int64_t value, int bits)
{
	return bits == 64 ? static_cast<uint64_t>(value) : static_cast<uint64_t>(value) & ((uint64_t{1} << bits) - 1);
}

// Reads the low `bits` bits as a two's complement number of that width.
int64_t LowBitsSigned(int64_t value, int bits)
{
	if (bits == 64)
	{
		return value;
	}
	uint64_t low = LowBits(value, bits);
	uint64_t sign = uint64_t{1} << (bits - 1);
	// Flipping the sign bit and then subtracting its weight extends the sign. At 8 bits, 200 is
	// 0xC8; the flip gives 0x48 (72), and 72 - 128 is -56. For 100 the flip gives 228, and 228 -
	// 128 is 100 again.
	return static_cast<int64_t>((low ^ sign) - sign);
}

// The container methods take the dialect's vectors and matrices as well as tables; for other types
// they write nil.
bool IsTraversable(lua_State* L, int index)
{
	int type = lua_type(L, index);
	return type == LUA_TTABLE || luamodules::IsVectorType(type) || luamodules::IsMatrixType(type);
}

// Keeps the full width even for small values: 5 at 16 bits is written as cd 00 05, where the
// smallest form would be the single byte 05.
void WriteFixedUnsigned(msgpack_packer* writer, uint64_t value, int bits)
{
	switch (bits)
	{
		case 8: msgpack_pack_fix_uint8(writer, static_cast<uint8_t>(value)); break;
		case 16: msgpack_pack_fix_uint16(writer, static_cast<uint16_t>(value)); break;
		case 32: msgpack_pack_fix_uint32(writer, static_cast<uint32_t>(value)); break;
		default: msgpack_pack_fix_uint64(writer, value); break;
	}
}

// The narrowing casts drop the high bits, so the caller passes the value unmasked: 200 at 8 bits
// becomes -56 and is written as d0 c8.
void WriteFixedSigned(msgpack_packer* writer, int64_t value, int bits)
{
	switch (bits)
	{
		case 8: msgpack_pack_fix_int8(writer, static_cast<int8_t>(value)); break;
		case 16: msgpack_pack_fix_int16(writer, static_cast<int16_t>(value)); break;
		case 32: msgpack_pack_fix_int32(writer, static_cast<int32_t>(value)); break;
		default: msgpack_pack_fix_int64(writer, value); break;
	}
}

// An argument that IsTextType rejects raises no error; it is written as a string of length zero,
// so each argument still yields one value.
void WriteStringMethod(lua_State* L, Packer* packer, int index, StringFamily family)
{
	int type = lua_type(L, index);
	size_t length = 0;
	const char* bytes = "";
	if (luamodules::IsTextType(type))
	{
		bytes = lua_tolstring(L, index, &length);
	}
	WriteString(packer, family, bytes, length);
}

// Writes the argument at `index` in the form the row asks for. PackerMethod has already checked
// the packer and set the state on which buffer errors are raised.
void WriteOne(lua_State* L, Packer* packer, const MethodRow& row, int index)
{
	msgpack_packer* writer = &packer->writer;
	switch (row.writes)
	{
		case Writes::Nil:
		case Writes::True:
		case Writes::False:
			break; // written once per call
		case Writes::Boolean:
			lua_toboolean(L, index) ? msgpack_pack_true(writer) : msgpack_pack_false(writer);
			break;
		case Writes::StringByOption:
			WriteStringMethod(L, packer, index, StringFamilyOf(packer->flags));
			break;
		case Writes::StringFamily:
			WriteStringMethod(L, packer, index, row.family);
			break;
		case Writes::Map:
			// An argument that cannot be traversed becomes nil, so it still fills one value slot
			// in an enclosing container. The cast to void gives both branches of the conditional
			// the same type.
			IsTraversable(L, index) ? WriteMap(L, packer, index, kContainerMethodLevel) : (void)msgpack_pack_nil(writer);
			break;
		case Writes::Array:
			// The element count is the raw length, so a table's __len metamethod has no say in it.
			IsTraversable(L, index) ? WriteArray(L, packer, index, lua_rawlen(L, index), kContainerMethodLevel) : (void)msgpack_pack_nil(writer);
			break;
		case Writes::Table:
			// Only real tables go through EncodeTable; vectors and matrices fall through to the
			// encoding by shape, and anything else ends there as nil.
			if (lua_type(L, index) == LUA_TTABLE)
			{
				EncodeTable(L, packer, index, kContainerMethodLevel);
				break;
			}
			[[fallthrough]];
		case Writes::ShapeOnly:
			IsTraversable(L, index) ? EncodeByShape(L, packer, index, kContainerMethodLevel) : (void)msgpack_pack_nil(writer);
			break;
		case Writes::Any:
			EncodeValue(L, packer, index, kContainerMethodLevel);
			break;
		case Writes::Number:
			// Integers stay integers under every option. The options decide only for the other
			// values, with kInteger tested before kFloat and double as the fallback: with only
			// kDouble set from the number group, 3 is written as an integer and 3.0 as a double.
			if (lua_isinteger(L, index) || (packer->flags & kInteger))
			{
				WriteInteger(packer, IntegerValue(L, index), (packer->flags & kUnsigned) != 0);
			}
			else if (packer->flags & kFloat)
			{
				msgpack_pack_float(writer, static_cast<float>(FloatValue(L, index)));
			}
			else
			{
				msgpack_pack_double(writer, FloatValue(L, index));
			}
			break;
		case Writes::Integer:
			WriteInteger(packer, IntegerValue(L, index), (packer->flags & kUnsigned) != 0);
			break;
		case Writes::Unsigned:
			// The mask comes first and the smallest form is chosen afterwards: uint8 of 300 writes
			// 44 as one byte, and uint8 of -1 writes 255 as cc ff.
			msgpack_pack_uint64(writer, LowBits(IntegerValue(L, index), row.bits));
			break;
		case Writes::Signed:
			// The value wraps to the row's width before the smallest form is picked, so int8 of
			// 200 writes -56, as d0 c8.
			msgpack_pack_int64(writer, LowBitsSigned(IntegerValue(L, index), row.bits));
			break;
		case Writes::SignedOnly:
			PackSigned64(writer, LowBitsSigned(IntegerValue(L, index), row.bits));
			break;
		case Writes::FixedUnsigned:
			WriteFixedUnsigned(writer, LowBits(IntegerValue(L, index), row.bits), row.bits);
			break;
		case Writes::FixedSigned:
			WriteFixedSigned(writer, IntegerValue(L, index), row.bits);
			break;
		case Writes::Float:
			msgpack_pack_float(writer, static_cast<float>(FloatValue(L, index)));
			break;
		case Writes::Double:
			msgpack_pack_double(writer, FloatValue(L, index));
			break;
		case Writes::Vector:
			// The error ends the call at this argument, while the bytes written for earlier
			// arguments stay in the packer's buffer.
			if (!WriteVector(L, packer, index))
			{
				luaL_error(L, "invalid vector type");
			}
			break;
	}
}

// Shared body of all packer methods. Upvalue 1 selects the row, argument 1 is the packer and
// arguments 2 to top are the values.
int PackerMethod(lua_State* L)
{
	const MethodRow& row = kMethodRows[lua_tointeger(L, lua_upvalueindex(1))];
	Packer* packer = CheckLiveUserPacker(L);
	int top = lua_gettop(L);
	// The constant kinds write one byte whatever the arguments are, so packer:nil_kind() style
	// calls need no input; every other kind requires at least one value.
	switch (row.writes)
	{
		case Writes::Nil:
			msgpack_pack_nil(&packer->writer);
			break;
		case Writes::True:
			msgpack_pack_true(&packer->writer);
			break;
		case Writes::False:
			msgpack_pack_false(&packer->writer);
			break;
		default:
			if (top < 2)
			{
				return luaL_argerror(L, 0, "MessagePack pack needs input");
			}
			for (int i = 2; i <= top; ++i)
			{
				WriteOne(L, packer, row, i);
			}
			break;
	}
	// Dropping everything above the packer makes it the sole result, so calls can be chained on
	// it.
	lua_settop(L, 1);
	return 1;
}
}

// Leaves one new table on the stack, sized in advance for one entry per row. Each closure holds
// its row's index as upvalue 1, which is where PackerMethod reads it.
void PushPackerMethods(lua_State* L)
{
	lua_createtable(L, 0, static_cast<int>(std::size(kMethodRows)));
	for (size_t i = 0; i < std::size(kMethodRows); ++i)
	{
		lua_pushinteger(L, static_cast<lua_Integer>(i));
		lua_pushcclosure(L, PackerMethod, 1);
		lua_setfield(L, -2, kMethodRows[i].name);
	}
}
}
