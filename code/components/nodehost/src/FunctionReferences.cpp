#include "FunctionReferences.h"

namespace ky
{
int32_t FunctionReferences::Add(v8::Isolate* isolate, v8::Local<v8::Function> function)
{
	int32_t index = m_nextIndex++;
	m_entries.emplace(index, Entry{v8::Global<v8::Function>(isolate, function), 1});
	m_packed.push_back(index);
	return index;
}

v8::Local<v8::Function> FunctionReferences::Get(v8::Isolate* isolate, int32_t index) const
{
	auto it = m_entries.find(index);
	if (it == m_entries.end())
	{
		return {};
	}
	return it->second.function.Get(isolate);
}

bool FunctionReferences::Duplicate(int32_t index)
{
	auto it = m_entries.find(index);
	if (it == m_entries.end())
	{
		return false;
	}
	++it->second.holders;
	return true;
}

bool FunctionReferences::Remove(int32_t index)
{
	auto it = m_entries.find(index);
	if (it == m_entries.end())
	{
		return false;
	}
	if (--it->second.holders <= 0)
	{
		m_entries.erase(it);
	}
	return true;
}

void FunctionReferences::ReleasePacked()
{
	std::vector<int32_t> packed;
	packed.swap(m_packed);
	for (int32_t index : packed)
	{
		Remove(index);
	}
}

void FunctionReferences::Clear()
{
	m_entries.clear();
	m_packed.clear();
}
}
