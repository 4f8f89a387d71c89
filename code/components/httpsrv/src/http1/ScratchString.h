#pragma once

// A string for building one write, whose storage stays with the thread:
// every answer's head and framed chunk are built, written and dropped, and
// a stream copies what Write gives it before Write returns, so the same
// storage serves the next answer without an allocation. A nested use (a
// completion run inside Write that answers again) finds no storage kept and
// allocates its own.

#include <string>

namespace net::http1
{
class ScratchString
{
public:
	ScratchString()
	{
		m_text.swap(Kept());
		m_text.clear();
	}

	~ScratchString()
	{
		if (m_text.capacity() <= kMaxKeptCapacity)
		{
			Kept().swap(m_text);
		}
	}

	ScratchString(const ScratchString&) = delete;
	ScratchString& operator=(const ScratchString&) = delete;

	std::string& operator*() { return m_text; }
	std::string* operator->() { return &m_text; }

private:
	// A chunk framed by copy is at most 16 KiB; larger storage, left by a
	// rare large head, goes back to the allocator.
	static constexpr size_t kMaxKeptCapacity = 32 * 1024;

	static std::string& Kept()
	{
		thread_local std::string kept;
		return kept;
	}

	std::string m_text;
};
}
