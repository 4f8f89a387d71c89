#pragma once

// The JavaScript functions of one runtime that other runtimes hold by
// canonical reference, by index. A function gets a fresh index each time it
// is packed, with one holder: that holder is the packing's own and is let
// go at the next tick, by when every synchronous receiver has duplicated the
// reference for itself. An index dies with its last holder.
//
// Threads: the script thread; the isolate is entered by the caller.

#include <v8.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ky
{
class FunctionReferences
{
public:
	int32_t Add(v8::Isolate* isolate, v8::Local<v8::Function> function);
	// Empty when the index is not held.
	v8::Local<v8::Function> Get(v8::Isolate* isolate, int32_t index) const;
	bool Duplicate(int32_t index);
	bool Remove(int32_t index);
	// Lets go of the holders taken by packing since the last call.
	void ReleasePacked();
	void Clear();
	size_t Size() const { return m_entries.size(); }

private:
	struct Entry
	{
		v8::Global<v8::Function> function;
		int32_t holders;
	};
	std::unordered_map<int32_t, Entry> m_entries;
	std::vector<int32_t> m_packed;
	int32_t m_nextIndex = 1;
};
}
