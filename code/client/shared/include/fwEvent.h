#pragma once

// An ordered multicast event. Handlers run in ascending order; equal orders
// run in connection order; a handler returning false stops the chain.
// Handlers are connected during start-up, before the event is raised from
// other threads, so only the cookie counter and the firing depth are atomic.
//
// Reset may run from inside a handler of the same list (a resource that
// stops while one of its own handlers runs). The handlers it removes are
// marked retired at once, so the firing skips them, and are freed only when
// the outermost firing of the list ends: the running handler and the next
// link the firing already holds stay valid.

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

	// Unlinks iteratively: a long chain must not recurse through unique_ptr.
	~fwEvent() { FreeChain(std::move(m_head)); }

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

	// Releases every handler; inside a firing of this list, see above.
	void Reset()
	{
		if (m_firing.load() == 0)
		{
			FreeChain(std::move(m_head));
			return;
		}
		for (Handler* h = m_head.get(); h; h = h->next.get())
		{
			h->retired = true;
		}
		m_hasRetired = true;
	}

	// Removes the handler of that cookie; unknown cookies are ignored. Inside
	// a firing of this list it is retired like the handlers Reset removes.
	void Disconnect(uint64_t cookie)
	{
		for (std::unique_ptr<Handler>* link = &m_head; *link; link = &(*link)->next)
		{
			if ((*link)->cookie != cookie || (*link)->retired)
			{
				continue;
			}
			if (m_firing.load() == 0)
			{
				std::unique_ptr<Handler> dead = std::move(*link);
				*link = std::move(dead->next);
			}
			else
			{
				(*link)->retired = true;
				m_hasRetired = true;
			}
			return;
		}
	}

	bool HasHandlers() const
	{
		for (Handler* h = m_head.get(); h; h = h->next.get())
		{
			if (!h->retired)
			{
				return true;
			}
		}
		return false;
	}

	bool operator()(Args... args) const
	{
		FiringScope scope(*this);
		for (Handler* h = m_head.get(); h;)
		{
			Handler* next = h->next.get();
			if (!h->retired && !h->callable(args...))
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
		bool retired = false;
	};

	struct FiringScope
	{
		explicit FiringScope(const fwEvent& event) : event(const_cast<fwEvent&>(event)) { this->event.m_firing.fetch_add(1); }
		~FiringScope()
		{
			if (event.m_firing.fetch_sub(1) == 1 && event.m_hasRetired)
			{
				event.SweepRetired();
			}
		}
		fwEvent& event;
	};

	static void FreeChain(std::unique_ptr<Handler> head)
	{
		while (head)
		{
			head = std::move(head->next);
		}
	}

	void SweepRetired()
	{
		m_hasRetired = false;
		std::unique_ptr<Handler>* link = &m_head;
		while (*link)
		{
			if ((*link)->retired)
			{
				std::unique_ptr<Handler> dead = std::move(*link);
				*link = std::move(dead->next);
			}
			else
			{
				link = &(*link)->next;
			}
		}
	}

	std::unique_ptr<Handler> m_head;
	std::atomic<uint64_t> m_connectCounter{0};
	// Nested and concurrent firings; the owner of Reset is the thread that
	// fires the list, as for Connect.
	std::atomic<int> m_firing{0};
	bool m_hasRetired = false;
};
