#pragma once

// Room for one object of a known largest size, inside the owner: the peer
// views the net backend hands out are built here, so asking a peer's ping
// allocates nothing.

#include "Error.h"

#include <cstddef>
#include <new>
#include <utility>

namespace ky
{
template<typename TBase, size_t Size, size_t Alignment>
class FixedBuffer
{
public:
	FixedBuffer() = default;
	FixedBuffer(const FixedBuffer&) = delete;
	FixedBuffer& operator=(const FixedBuffer&) = delete;

	~FixedBuffer()
	{
		if (m_object)
		{
			m_object->~TBase();
		}
	}

	template<typename T, typename... Args>
	T* Construct(Args&&... args)
	{
		static_assert(sizeof(T) <= Size && alignof(T) <= Alignment);
		if (m_object)
		{
			FatalErrorAt("gamesrv/include/FixedBuffer", 26, "Assertion failure: %s", "!b_isAllocated");
		}
		T* object = new (m_storage) T(std::forward<Args>(args)...);
		m_object = object;
		return object;
	}

	bool HasObject() const { return m_object != nullptr; }

	TBase* Get() { return m_object; }
	TBase* operator->() { return Get(); }

private:
	alignas(Alignment) std::byte m_storage[Size];
	// The constructed object, null while the room is empty.
	TBase* m_object = nullptr;
};
}
