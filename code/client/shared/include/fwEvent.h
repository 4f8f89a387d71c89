#pragma once

// An ordered multicast event. Handlers run in ascending order; equal orders
// run in connection order; a handler returning false stops the chain.
// Handlers are connected during start-up, before the event is raised from
// other threads, so only the cookie counter is atomic.

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

template<typename... Args>
class fwEvent
{
public:
	using TFunc = std::function<bool(Args...)>;

	static constexpr uint64_t kNoCookie = std::numeric_limits<uint64_t>::max();

	fwEvent() = default;
	fwEvent(const fwEvent&) = delete;
	fwEvent& operator=(const fwEvent&) = delete;

	~fwEvent()
	{
		// Unlink iteratively: a long chain must not recurse through unique_ptr.
		while (m_head)
		{
			m_head = std::move(m_head->next);
		}
	}

	template<typename T>
	uint64_t Connect(T&& callable, int order = 0)
	{
		if constexpr (std::is_constructible_v<bool, const T&>)
		{
			if (!callable)
			{
				return kNoCookie;
			}
		}

		TFunc fn;
		if constexpr (std::is_same_v<std::invoke_result_t<T, Args...>, void>)
		{
			fn = [inner = std::forward<T>(callable)](Args... args) mutable {
				inner(std::forward<Args>(args)...);
				return true;
			};
		}
		else
		{
			fn = std::forward<T>(callable);
		}

		auto record = std::make_unique<Handler>();
		record->callable = std::move(fn);
		record->order = order;
		record->cookie = m_connectCounter.fetch_add(1);
		uint64_t cookie = record->cookie;

		std::unique_ptr<Handler>* link = &m_head;
		while (*link && (*link)->order <= order)
		{
			link = &(*link)->next;
		}
		record->next = std::move(*link);
		*link = std::move(record);
		return cookie;
	}

	bool operator()(Args... args) const
	{
		for (Handler* h = m_head.get(); h;)
		{
			Handler* next = h->next.get();
			if (!h->callable(args...))
			{
				return false;
			}
			h = next;
		}
		return true;
	}

private:
	struct Handler
	{
		TFunc callable;
		std::unique_ptr<Handler> next;
		int32_t order = 0;
		uint64_t cookie = 0;
	};

	std::unique_ptr<Handler> m_head;
	std::atomic<uint64_t> m_connectCounter{0};
};
