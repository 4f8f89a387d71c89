#pragma once

// One handler installed on a hook list, disconnected when this goes away —
// unless its list is already gone (the resource that owns it was
// destroyed), which the shared flag says.

#include "fwEvent.h"

#include <functional>
#include <memory>
#include <utility>

namespace ky
{
class HookConnection
{
public:
	template<typename... Args, typename T>
	static HookConnection Connect(fwEvent<Args...>& event, T&& handler, int order,
	                              std::shared_ptr<bool> gone = nullptr)
	{
		uint64_t cookie = event.Connect(std::forward<T>(handler), order);
		return HookConnection([&event, cookie] { event.Disconnect(cookie); }, std::move(gone));
	}

	HookConnection(HookConnection&& other) noexcept
	    : m_remove(std::exchange(other.m_remove, nullptr)), m_gone(std::move(other.m_gone))
	{
	}
	HookConnection& operator=(HookConnection&&) = delete;
	HookConnection(const HookConnection&) = delete;

	~HookConnection()
	{
		if (m_remove && !(m_gone && *m_gone))
		{
			m_remove();
		}
	}

private:
	HookConnection(std::function<void()> remove, std::shared_ptr<bool> gone)
	    : m_remove(std::move(remove)), m_gone(std::move(gone))
	{
	}

	std::function<void()> m_remove;
	std::shared_ptr<bool> m_gone;
};
}
