// A RapidJSON allocator that takes memory through the Lua state's own
// allocation function, so the module's working memory (text buffers, the
// writer's and reader's stacks, the decoder's frames) lives in the state's
// heap. RapidJSON frees without an allocator object, so every block starts
// with a header naming its allocation function, its user data and its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "lua.h"

class StateAllocator
{
public:
	static const bool kNeedFree = true;

	// RapidJSON needs a default constructor; such an allocator refuses
	// every request (the module always passes one made from a state).
	StateAllocator() = default;
	explicit StateAllocator(lua_State* L) { alloc_ = lua_getallocf(L, &allocData_); }

	void* Malloc(size_t size)
	{
		if (size == 0)
		{
			return nullptr;
		}
		if (alloc_ == nullptr || size > SIZE_MAX - sizeof(Header))
		{
			throw std::bad_alloc();
		}
		auto* header = static_cast<Header*>(alloc_(allocData_, nullptr, 0, size + sizeof(Header)));
		if (header == nullptr)
		{
			throw std::bad_alloc();
		}
		*header = {alloc_, allocData_, size + sizeof(Header)};
		return header + 1;
	}

	void* Realloc(void* original, size_t originalSize, size_t newSize)
	{
		if (original == nullptr)
		{
			return Malloc(newSize);
		}
		if (newSize == 0)
		{
			Free(original);
			return nullptr;
		}
		if (newSize > SIZE_MAX - sizeof(Header))
		{
			throw std::bad_alloc();
		}
		Header* header = static_cast<Header*>(original) - 1;
		Header saved = *header;
		auto* grown = static_cast<Header*>(saved.alloc(saved.allocData, header, saved.size, newSize + sizeof(Header)));
		if (grown == nullptr)
		{
			throw std::bad_alloc();
		}
		grown->size = newSize + sizeof(Header);
		return grown + 1;
	}

	static void Free(void* pointer)
	{
		if (pointer == nullptr)
		{
			return;
		}
		Header* header = static_cast<Header*>(pointer) - 1;
		header->alloc(header->allocData, header, header->size, 0);
	}

private:
	struct Header
	{
		lua_Alloc alloc;
		void* allocData;
		uint64_t size;
	};
	static_assert(sizeof(Header) == 24);

	lua_Alloc alloc_ = nullptr;
	void* allocData_ = nullptr;
};
