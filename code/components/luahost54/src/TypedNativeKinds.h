#pragma once

// The words a typed native's signature is written in. Each kind is a type
// of its own, so a catalogue line reads as a function type in the
// catalogue's own notation: `integer(number, number, number)` takes three
// numbers and gives an integer. The enum names the same kinds at run time,
// for whoever inspects the catalogue.

namespace ky::typed_natives
{
enum class Kind
{
	Integer,
	Number,
	Boolean,
	Hash,
	String,
	IntegerOut,
	BooleanOut,
	Nothing,
	Integer64,
	Vector3,
	Object,
};

namespace kinds
{
// Argument kinds; `integer`, `number`, `boolean` and `string` are result
// kinds too.
struct integer { static constexpr Kind kind = Kind::Integer; };
struct number { static constexpr Kind kind = Kind::Number; };
struct boolean { static constexpr Kind kind = Kind::Boolean; };
struct hash { static constexpr Kind kind = Kind::Hash; };
struct string { static constexpr Kind kind = Kind::String; };
struct integer_out { static constexpr Kind kind = Kind::IntegerOut; };
struct boolean_out { static constexpr Kind kind = Kind::BooleanOut; };

// Result kinds only.
struct nothing { static constexpr Kind kind = Kind::Nothing; };
struct integer64 { static constexpr Kind kind = Kind::Integer64; };
struct vector3 { static constexpr Kind kind = Kind::Vector3; };
struct object { static constexpr Kind kind = Kind::Object; };
}

constexpr bool IsOutKind(Kind kind)
{
	return kind == Kind::IntegerOut || kind == Kind::BooleanOut;
}
}
