/*
 * Keeps, for each thread, one pending record and a linked stack of open native calls, and judges a
 * slot's use as an address by the record of its call. `PublishArgumentRecord` leaves a record that
 * the next host-opened `NativeCallArguments` takes, and the checking functions then reach it
 * through `Find` by the slots' address. A refused read throws `std::runtime_error`, so callers
 * must let it unwind to where a failed call is reported.
 */
#include "ArgumentKinds.h"

#include "ScriptEngine.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace ky
{
namespace
{
struct Published
{
	const uint64_t* slots = nullptr;
	const ArgumentRecord* record = nullptr;
};

thread_local Published t_published;
thread_local const NativeCallArguments* t_innermost = nullptr;

const ArgumentRecord& UnknownRecord()
{
	// Static because calls keep a pointer to the record they are given; it is const, so all
	// threads can share it.
	static const ArgumentRecord record(ArgumentKind::Unknown);
	return record;
}

const ArgumentRecord& TakePublished(const uint64_t* slots)
{
	// Empties the pending place even when the slots differ. Otherwise a record left by a call that
	// never opened could be taken later by one whose slots reuse the same stack address.
	Published published = std::exchange(t_published, Published{});
	return published.slots == slots && published.record ? *published.record : UnknownRecord();
}

bool InContext(int index)
{
	return index >= 0 && index < kMaxNativeSlots;
}

std::string NativeName(const NativeCallArguments& call)
{
	std::string_view name = ScriptEngine::GetNativeName(call.NativeIdentifier());
	// A native without a name shows its hash in 16 hex digits: 0x1234 gives "native
	// 0000000000001234".
	return name.empty() ? fmt::format("native {:016x}", call.NativeIdentifier()) : std::string(name);
}
}

const char* DescribeArgumentKind(ArgumentKind kind)
{
	switch (kind)
	{
		case ArgumentKind::Nil: return "nil";
		case ArgumentKind::Boolean: return "a boolean";
		case ArgumentKind::Integer: return "an integer";
		case ArgumentKind::Float: return "a float";
		case ArgumentKind::Text: return "text";
		case ArgumentKind::Pointer: return "a result cell";
		case ArgumentKind::Unknown: break;
	}
	return "a value of no known kind";
}

[[noreturn]] void FailArgument(const uint64_t* slots, int index, std::string_view wanted)
{
	const NativeCallArguments* call = NativeCallArguments::Find(slots);
	std::string name = call ? NativeName(*call) : std::string("a native");
	ArgumentKind kind = call ? call->Record().KindOf(index) : ArgumentKind::Unknown;
	throw std::runtime_error(
	    fmt::format("{}: argument at index {} must be {}, not {}", name, index, wanted, DescribeArgumentKind(kind)));
}

void PublishArgumentRecord(const uint64_t* slots, const ArgumentRecord* record)
{
	t_published = Published{slots, record};
}

NativeCallArguments::NativeCallArguments(const uint64_t* slots, uint64_t nativeIdentifier)
	: NativeCallArguments(slots, nativeIdentifier, TakePublished(slots))
{
}

// Only the record's address is kept, so the record must outlive this object.
NativeCallArguments::NativeCallArguments(const uint64_t* slots, uint64_t nativeIdentifier, const ArgumentRecord& record)
	: m_slots(slots), m_nativeIdentifier(nativeIdentifier), m_record(&record), m_outer(t_innermost)
{
	t_innermost = this;
}

NativeCallArguments::~NativeCallArguments()
{
	// Restores the outer call without checking that this one is innermost, so calls must close in
	// reverse order of opening, on the thread that opened them.
	t_innermost = m_outer;
}

const NativeCallArguments* NativeCallArguments::Find(const uint64_t* slots)
{
	for (const NativeCallArguments* call = t_innermost; call; call = call->m_outer)
	{
		if (call->m_slots == slots)
		{
			return call;
		}
	}
	return nullptr;
}

uint64_t AddressArgument(const uint64_t* slots, int index, AddressUse use)
{
	const NativeCallArguments* call = NativeCallArguments::Find(slots);
	if (!call)
	{
		return slots[index];
	}
	ArgumentKind kind = call->Record().KindOf(index);
	ArgumentKind wanted = use == AddressUse::Text ? ArgumentKind::Text : ArgumentKind::Pointer;
	if (kind == wanted)
	{
		return slots[index];
	}
	// Zero bits are the null address whatever they were meant as, and a nil
	// is null whatever its bits.
	if (kind == ArgumentKind::Nil || (InContext(index) && slots[index] == 0))
	{
		return 0;
	}
	// An index outside the context ends here too: its kind is Unknown, and `InContext` keeps the
	// zero test from reading past the slots.
	FailArgument(slots, index, use == AddressUse::Text ? "text" : "a result cell");
}

ArgumentKind ArgumentKindOf(const uint64_t* slots, int index)
{
	const NativeCallArguments* call = NativeCallArguments::Find(slots);
	return call ? call->Record().KindOf(index) : ArgumentKind::Unknown;
}

std::string_view BytesArgument(const uint64_t* slots, int index, size_t length)
{
	auto* bytes = reinterpret_cast<const char*>(static_cast<uintptr_t>(AddressArgument(slots, index, AddressUse::Text)));
	if (!bytes)
	{
		return {};
	}
	const NativeCallArguments* call = NativeCallArguments::Find(slots);
	// The final zero is not counted: a 5-byte text satisfies a length of 5, while 6 throws.
	if (call && length > call->Record().TextLength(index))
	{
		throw std::runtime_error(fmt::format("{}: argument at index {} holds {} bytes, fewer than the {} asked for",
		                                     NativeName(*call), index, call->Record().TextLength(index), length));
	}
	return std::string_view(bytes, length);
}

bool IsCutTextArgument(const uint64_t* slots, int index)
{
	const NativeCallArguments* call = NativeCallArguments::Find(slots);
	if (!call || call->Record().KindOf(index) != ArgumentKind::Text)
	{
		return false;
	}
	auto* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(slots[index]));
	size_t length = call->Record().TextLength(index);
	// The search stops before the final zero: "abc" with length 3 gives false, while 'a', 0, 'b'
	// with length 3 gives true.
	return text && std::memchr(text, '\0', length) != nullptr;
}
}
