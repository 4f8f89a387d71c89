#pragma once

// Counts the heap blocks this thread takes and gives back while t_counting is
// on, by replacing the global operator new and delete. Replacements cannot be
// inline: include this header in one source file of a test program only.

#include <cstdlib>
#include <new>

namespace
{
thread_local bool t_counting = false;
thread_local int t_allocations = 0;
thread_local int t_frees = 0;
}

void* operator new(size_t size)
{
	if (t_counting)
	{
		++t_allocations;
	}
	if (void* block = std::malloc(size == 0 ? 1 : size))
	{
		return block;
	}
	throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
	if (t_counting && block != nullptr)
	{
		++t_frees;
	}
	std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
	operator delete(block);
}
