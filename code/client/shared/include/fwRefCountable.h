#pragma once

// Intrusive reference counting for every object shared between libraries.
// The layout (virtual destructor, AddRef, Release, then the subclass's own
// virtuals) is what lets an object made in one library be held in another.

#include <atomic>
#include <cstdint>
#include <utility>

class fwRefCountable
{
public:
	fwRefCountable() = default;
	fwRefCountable(const fwRefCountable&) : m_refCount(0) {}
	fwRefCountable& operator=(const fwRefCountable&) { return *this; }

	virtual ~fwRefCountable() = default;

	virtual void AddRef()
	{
		m_refCount.fetch_add(1, std::memory_order_seq_cst);
	}

	// Destroys the object when the count before the decrement was 1, or 0 for
	// an object nobody had taken a reference on.
	virtual bool Release()
	{
		if (m_refCount.fetch_sub(1, std::memory_order_seq_cst) <= 1)
		{
			delete this;
			return true;
		}
		return false;
	}

	int32_t GetRefCount() const { return m_refCount.load(); }

private:
	std::atomic<int32_t> m_refCount{0};
};

template<typename T>
class fwRefContainer
{
public:
	fwRefContainer() = default;

	fwRefContainer(T* ref) : m_ref(ref)
	{
		if (m_ref)
		{
			m_ref->AddRef();
		}
	}

	fwRefContainer(const fwRefContainer& other) : fwRefContainer(other.m_ref) {}

	template<typename TOther>
	fwRefContainer(const fwRefContainer<TOther>& other) : fwRefContainer(static_cast<T*>(other.GetRef())) {}

	fwRefContainer(fwRefContainer&& other) noexcept : m_ref(std::exchange(other.m_ref, nullptr)) {}

	~fwRefContainer() { reset(); }

	fwRefContainer& operator=(const fwRefContainer& other)
	{
		Assign(other.m_ref);
		return *this;
	}

	fwRefContainer& operator=(fwRefContainer&& other) noexcept
	{
		if (this != &other)
		{
			reset();
			m_ref = std::exchange(other.m_ref, nullptr);
		}
		return *this;
	}

	fwRefContainer& operator=(T* ref)
	{
		Assign(ref);
		return *this;
	}

	void reset()
	{
		if (m_ref)
		{
			T* old = std::exchange(m_ref, nullptr);
			old->Release();
		}
	}

	T* GetRef() const { return m_ref; }
	T* operator->() const { return m_ref; }
	T& operator*() const { return *m_ref; }
	explicit operator bool() const { return m_ref != nullptr; }

	bool operator==(const fwRefContainer& other) const { return m_ref == other.m_ref; }
	bool operator<(const fwRefContainer& other) const { return m_ref < other.m_ref; }

private:
	// The new object gains its reference before the old one loses its own, so
	// assigning a holder to itself is safe.
	void Assign(T* ref)
	{
		if (ref)
		{
			ref->AddRef();
		}
		T* old = std::exchange(m_ref, ref);
		if (old)
		{
			old->Release();
		}
	}

	T* m_ref = nullptr;
};

template<typename T, typename... Args>
fwRefContainer<T> MakeRef(Args&&... args)
{
	return fwRefContainer<T>(new T(std::forward<Args>(args)...));
}
