#pragma once

// ky::shared_reference: a counted reference to an object that lives in an
// object pool, with its counts in a control block from a second pool. The
// last strong reference destroys the object and returns its entry; the
// control block returns once the weak references are gone too. A weak
// reference becomes strong only while the strong count is not zero.
//
// Threads: the counts are atomic; copies may be made and dropped on any
// thread.

#include "KyExport.h"
#include "core/ObjectPool.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace ky
{
namespace impl
{
struct control_block
{
	std::atomic<uint32_t> strong;
	// One for all strong references together, plus one per weak reference.
	std::atomic<uint32_t> weak;
};
}

using control_block_pool = object_pool<impl::control_block, 1048576, 5, 1>;

// The process-wide pool of control blocks.
KY_EXPORT extern control_block_pool controlBlockPool;

template<typename T, auto* Pool>
class weak_reference;

template<typename T, auto* Pool>
class shared_reference
{
public:
	shared_reference() = default;

	shared_reference(const shared_reference& other) : m_object(other.m_object), m_control(other.m_control)
	{
		if (m_control)
		{
			m_control->strong.fetch_add(1, std::memory_order_relaxed);
		}
	}

	shared_reference(shared_reference&& other) noexcept
	    : m_object(std::exchange(other.m_object, nullptr)), m_control(std::exchange(other.m_control, nullptr))
	{
	}

	shared_reference& operator=(shared_reference other) noexcept
	{
		std::swap(m_object, other.m_object);
		std::swap(m_control, other.m_control);
		return *this;
	}

	~shared_reference() { reset(); }

	// Constructs a T in the calling thread's bucket of the pool.
	template<typename... Args>
	static shared_reference Make(Args&&... args)
	{
		void* controlStorage = controlBlockPool.Allocate();
		auto* control = new (controlStorage) impl::control_block{{1}, {1}};
		void* storage = Pool->Allocate();
		T* object;
		try
		{
			object = new (storage) T(std::forward<Args>(args)...);
		}
		catch (...)
		{
			Pool->Release(storage);
			control->~control_block();
			controlBlockPool.Release(control);
			throw;
		}
		return shared_reference(object, control);
	}

	void reset()
	{
		if (!m_control)
		{
			return;
		}
		impl::control_block* control = std::exchange(m_control, nullptr);
		T* object = std::exchange(m_object, nullptr);
		if (control->strong.fetch_sub(1, std::memory_order_acq_rel) == 1)
		{
			object->~T();
			Pool->Release(object);
			ReleaseWeak(control);
		}
	}

	T* get() const { return m_object; }
	T* operator->() const { return m_object; }
	T& operator*() const { return *m_object; }
	explicit operator bool() const { return m_object != nullptr; }

	bool operator==(const shared_reference& other) const { return m_object == other.m_object; }

	uint32_t use_count() const { return m_control ? m_control->strong.load() : 0; }

	// Asks for the counts' line, for a walk that will copy the reference
	// soon.
	void prefetch_counts() const { __builtin_prefetch(m_control, 1); }

	// A key naming the object for a look-up that touches no count: the same
	// for every reference to one object, null for none (see weak_reference).
	const void* control_key() const { return m_control; }

	static void ReleaseWeak(impl::control_block* control)
	{
		if (control->weak.fetch_sub(1, std::memory_order_acq_rel) == 1)
		{
			control->~control_block();
			controlBlockPool.Release(control);
		}
	}

private:
	friend class weak_reference<T, Pool>;

	// Adopts one strong count.
	shared_reference(T* object, impl::control_block* control) : m_object(object), m_control(control) {}

	T* m_object = nullptr;
	impl::control_block* m_control = nullptr;
};

template<typename T, auto* Pool>
class weak_reference
{
public:
	weak_reference() = default;

	weak_reference(const shared_reference<T, Pool>& strong) : m_object(strong.m_object), m_control(strong.m_control)
	{
		if (m_control)
		{
			m_control->weak.fetch_add(1, std::memory_order_relaxed);
		}
	}

	weak_reference(const weak_reference& other) : m_object(other.m_object), m_control(other.m_control)
	{
		if (m_control)
		{
			m_control->weak.fetch_add(1, std::memory_order_relaxed);
		}
	}

	weak_reference& operator=(weak_reference other) noexcept
	{
		std::swap(m_object, other.m_object);
		std::swap(m_control, other.m_control);
		return *this;
	}

	~weak_reference()
	{
		if (m_control)
		{
			shared_reference<T, Pool>::ReleaseWeak(m_control);
		}
	}

	// Empty once the object is gone.
	shared_reference<T, Pool> lock() const
	{
		if (!m_control)
		{
			return {};
		}
		uint32_t count = m_control->strong.load(std::memory_order_relaxed);
		while (count != 0)
		{
			if (m_control->strong.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
			                                            std::memory_order_relaxed))
			{
				return shared_reference<T, Pool>(m_object, m_control);
			}
		}
		return {};
	}

	bool expired() const { return !m_control || m_control->strong.load() == 0; }

	// A key naming the object for a look-up that touches no count: the same
	// for every reference to one object, null for none, and never reused for
	// another object while this reference exists (the control block outlives
	// it).
	const void* control_key() const { return m_control; }

	// Whether this names the object that strong holds, without touching the
	// counts: the control block outlives every reference to it, so it is
	// never reused while this one exists.
	bool refers_to(const shared_reference<T, Pool>& strong) const
	{
		return m_control != nullptr && m_control == strong.m_control;
	}

private:
	T* m_object = nullptr;
	impl::control_block* m_control = nullptr;
};
}
