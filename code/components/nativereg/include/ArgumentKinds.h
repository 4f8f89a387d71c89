#pragma once

// What each slot of a native call holds. A slot's 8 bytes may be a whole
// number, a float's bits or the address of a text, and the bits cannot tell
// which: a script's -1 looks like an address far above any text. Only the
// runtime that filled the slot knows, so it says so in an `ArgumentRecord`
// beside the slots, and a native that reads a slot as an address (a text, a
// cell to write a result into) or asks what a slot holds goes by the record
// (`ScriptContext` does it for every read of an address).
//
// How a record travels with its call: the runtime fills a record of its own
// (on its stack, like the slots) while it fills the slots, then publishes
// it with `PublishArgumentRecord` right before it hands the slots to
// `IScriptHost::InvokeNative`. The host opens a `NativeCallArguments` for
// the call, which takes the record published for exactly these slots: a
// call whose runtime published none gets a record in which every slot is
// Unknown, so nothing of it is read as an address. The open calls of a
// thread form a stack (a native may run scripts that call natives), and a
// native's reads find the record of their own call by its slots.
//
// A call that no host opened (the server's own code calling a handler in
// process, with slots it filled itself) has no record: its addresses are
// the server's own and are read as they stand. Such a caller may describe
// its slots all the same by opening a `NativeCallArguments` with a record.
//
// Threads: the published record and the open calls are the calling
// thread's own; a record is owned by the runtime's call that filled it and
// lives until that call returns.

#include "KyExport.h"
#include "NativeCallContext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace ky
{
// The values are part of the .NET runtime's managed code, which fills a
// record itself (ScriptDomainNatives.cs): keep them.
enum class ArgumentKind : uint8_t
{
	// nil, null or undefined, or a slot after the arguments that the runtime
	// zeroed: 0 as a number, a null address.
	Nil = 0,
	Boolean = 1,
	// A whole number in all 64 bits, two's complement.
	Integer = 2,
	// A float in the low 4 bytes: a number with a fraction, or one component
	// of a vector.
	Float = 3,
	// The address of bytes the runtime keeps for the call, followed by a zero
	// byte: a text (which may hold zero bytes before its end) or a buffer.
	// The record holds their length.
	Text = 4,
	// The address of a cell the runtime gave the native to write a result
	// into (an out value).
	Pointer = 5,
	// Nothing said what the slot holds.
	Unknown = 6,
};

// "an integer", "text", ...: what error texts call the kind.
KY_EXPORT const char* DescribeArgumentKind(ArgumentKind kind);

// The kinds of one call's slots, and the lengths of its texts. Its layout is
// read by the .NET runtime's managed code as well: the kinds, one byte per
// slot, then the lengths, 8 bytes per slot.
class ArgumentRecord
{
public:
	// Every slot starts as `unmarked`.
	explicit ArgumentRecord(ArgumentKind unmarked = ArgumentKind::Nil)
	{
		std::fill(std::begin(m_kinds), std::end(m_kinds), unmarked);
		std::fill(std::begin(m_lengths), std::end(m_lengths), 0);
	}

	// Slots outside the context are ignored.
	void Mark(int slot, ArgumentKind kind)
	{
		if (InContext(slot))
		{
			m_kinds[slot] = kind;
			m_lengths[slot] = 0;
		}
	}

	void MarkText(int slot, size_t length)
	{
		if (InContext(slot))
		{
			m_kinds[slot] = ArgumentKind::Text;
			m_lengths[slot] = length;
		}
	}

	// Unknown outside the context.
	ArgumentKind KindOf(int slot) const { return InContext(slot) ? m_kinds[slot] : ArgumentKind::Unknown; }

	// The bytes a Text slot's address holds before its final zero; 0 for
	// other kinds.
	size_t TextLength(int slot) const { return KindOf(slot) == ArgumentKind::Text ? m_lengths[slot] : 0; }

private:
	static bool InContext(int slot) { return slot >= 0 && slot < kMaxNativeSlots; }

	ArgumentKind m_kinds[kMaxNativeSlots];
	uint64_t m_lengths[kMaxNativeSlots];
};

static_assert(sizeof(ArgumentRecord) == kMaxNativeSlots * 9);

// The runtime's side: the record of the call about to be made with these
// slots. The next `NativeCallArguments` this thread opens for the same
// slots takes it; the record must live until then.
KY_EXPORT void PublishArgumentRecord(const uint64_t* slots, const ArgumentRecord* record);

// One call of a native, open from construction to destruction: its record
// is the one the natives' reads of these slots find.
class KY_EXPORT NativeCallArguments
{
public:
	// The host's form: takes the record published for these slots, or one
	// that knows nothing of them.
	NativeCallArguments(const uint64_t* slots, uint64_t nativeIdentifier);
	// An in-process caller's form, with a record of its own.
	NativeCallArguments(const uint64_t* slots, uint64_t nativeIdentifier, const ArgumentRecord& record);
	~NativeCallArguments();

	NativeCallArguments(const NativeCallArguments&) = delete;
	NativeCallArguments& operator=(const NativeCallArguments&) = delete;

	// The innermost open call of this thread with exactly these slots, or null.
	static const NativeCallArguments* Find(const uint64_t* slots);

	const ArgumentRecord& Record() const { return *m_record; }
	uint64_t NativeIdentifier() const { return m_nativeIdentifier; }

private:
	const uint64_t* m_slots;
	uint64_t m_nativeIdentifier;
	const ArgumentRecord* m_record;
	const NativeCallArguments* m_outer;
};

// What a native reads a slot's address as: a text (or buffer), or a cell to
// write a result into.
enum class AddressUse
{
	Text,
	Cell,
};

// The slot's bits when its record lets them be read as that kind of
// address: a Text slot as text, a Pointer slot as a cell, a Nil slot or
// one whose bits are all zero as the null address, any slot of a call
// without a record as it stands.
// Otherwise a standard error naming the native and the argument, which the
// host reports as the call's failure.
KY_EXPORT uint64_t AddressArgument(const uint64_t* slots, int index, AddressUse use);

// What a slot holds: Unknown in a call without a record.
KY_EXPORT ArgumentKind ArgumentKindOf(const uint64_t* slots, int index);

// Fails the call with the standard error naming the native and the
// argument: "GET_RESOURCE_BY_FIND_INDEX: argument at index 0 must be an
// integer, not text", `wanted` being what the native takes ("an integer").
[[noreturn]] KY_EXPORT void FailArgument(const uint64_t* slots, int index, std::string_view wanted);

// The first `length` bytes of a text argument: empty for a null address,
// an error naming the native and the argument when the text holds fewer.
// A call without a record takes the length on trust.
KY_EXPORT std::string_view BytesArgument(const uint64_t* slots, int index, size_t length);

// A text argument that holds a zero byte before its end: the native sees it
// end there, cut short.
KY_EXPORT bool IsCutTextArgument(const uint64_t* slots, int index);
}
