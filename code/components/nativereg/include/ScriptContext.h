#pragma once

// The view of a native call context (NativeCallContext.h) that a native
// handler receives. Reads of a slot as an address go by the record of what
// the runtime put in it (ArgumentKinds.h), so that no number a script
// passes is ever taken for a text or a cell.

#include "ArgumentKinds.h"
#include "NativeCallContext.h"
#include "NativeHash.h"

#include <fmt/printf.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace ky
{
class ScriptContext
{
public:
	ScriptContext(uint64_t* slots, int32_t numArguments) : m_slots(slots), m_numArguments(numArguments) {}

	int32_t GetArgumentCount() const { return m_numArguments; }
	int32_t GetResultCount() const { return m_numResults; }

	// The slot as T, from its low bytes; the index is not range-checked. A
	// pointer T is a text for `char` and a result cell otherwise, and the
	// slot must hold that (ArgumentKinds.h): otherwise the call fails. A
	// number or a boolean is never read from a text: its bits are only the
	// text's address, so the call fails (a native that takes decimal text
	// for a number, as an entity's or a player's, asks the kind first).
	template<typename T>
	T GetArgument(int index) const
	{
		static_assert(sizeof(T) <= sizeof(uint64_t) && std::is_trivially_copyable_v<T>);
		if constexpr (std::is_pointer_v<T>)
		{
			constexpr bool text = std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;
			uint64_t address = AddressArgument(m_slots, index, text ? AddressUse::Text : AddressUse::Cell);
			return reinterpret_cast<T>(static_cast<uintptr_t>(address));
		}
		else
		{
			if (GetArgumentKind(index) == ArgumentKind::Text)
			{
				FailArgument(m_slots, index, kValueWanted<T>);
			}
			return SlotAs<T>(index);
		}
	}

	// A hash argument: a number's low 32 bits, or the name hash of a text
	// (to its first zero byte, ASCII case folded), as the typed bindings
	// hash a text they are given, so a model given by its name is the same
	// model from every runtime.
	uint32_t GetHashArgument(int index) const
	{
		if (GetArgumentKind(index) == ArgumentKind::Text)
		{
			const char* text = GetArgument<const char*>(index);
			return text ? static_cast<uint32_t>(HashNativeName(text)) : 0;
		}
		return GetArgument<uint32_t>(index);
	}

	// A pointer argument that must not be null; the error text is what the
	// script sees as the native's failure.
	template<typename T>
	T CheckArgument(int index) const
	{
		static_assert(std::is_pointer_v<T>);
		T value = GetArgument<T>(index);
		if (value == nullptr)
		{
			throw std::runtime_error(fmt::sprintf("Argument at index %d was null.", index));
		}
		return value;
	}

	// What the runtime put in the slot; Unknown for a call it did not
	// describe.
	ArgumentKind GetArgumentKind(int index) const { return ArgumentKindOf(m_slots, index); }

	// The first `length` bytes of a text or buffer argument (data given with
	// its length in another argument): empty for nil, a failure when the
	// argument holds fewer.
	std::string_view GetBytes(int index, size_t length) const { return BytesArgument(m_slots, index, length); }

	// A text argument that held a zero byte before its end, so that it
	// arrives cut short there.
	bool IsCutText(int index) const { return IsCutTextArgument(m_slots, index); }

	template<typename T>
	void SetResult(const T& value)
	{
		static_assert(sizeof(T) <= sizeof(uint64_t) && std::is_trivially_copyable_v<T>);
		m_slots[0] = 0;
		std::memcpy(&m_slots[0], &value, sizeof(T));
		m_numResults = 1;
		m_numArguments = 0;
	}

	// The native's own result, read as it stands.
	template<typename T>
	T GetResult() const
	{
		return SlotAs<T>(0);
	}

	uint64_t* GetSlots() const { return m_slots; }

private:
	// What a failed read of a value as T says the native takes.
	template<typename T>
	static constexpr const char* kValueWanted = std::is_same_v<T, bool>         ? "a boolean"
	                                            : std::is_floating_point_v<T> ? "a number"
	                                                                          : "an integer";

	// A boolean is its low byte, not 0 or 1 alone: a script may put any
	// number where a native takes one.
	template<typename T>
	T SlotAs(int index) const
	{
		if constexpr (std::is_same_v<T, bool>)
		{
			return SlotAs<uint8_t>(index) != 0;
		}
		else
		{
			T value;
			std::memcpy(&value, &m_slots[index], sizeof(T));
			return value;
		}
	}

	uint64_t* m_slots;
	int32_t m_numArguments;
	int32_t m_numResults = 0;
};
}
