#pragma once

// The view of a native call context (NativeCallContext.h) that a native
// handler receives. Reads of a slot as an address go by the record of what
// the runtime put in it (ArgumentKinds.h), so that no number a script
// passes is ever taken for a text or a cell.

#include "ArgumentKinds.h"
#include "NativeCallContext.h"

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
	// slot must hold that (ArgumentKinds.h): otherwise the call fails.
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
			return SlotAs<T>(index);
		}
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
