#pragma once

// Per-object component registries. A server instance, a resource or a
// resource manager carries one: other libraries attach their per-object
// state to it under a type name (the same ids as the global instance
// registry), and a component that implements ky::IAttached learns the object
// it was attached to. The registry is held by reference, so copies of a
// holder share their components.

#include "Registry.h"
#include "fwRefCountable.h"

#include <type_traits>

namespace ky
{
template<typename TObject>
class IAttached
{
public:
	virtual ~IAttached() = default;
	virtual void AttachToObject(TObject* object) = 0;
};

template<typename TSelf>
class ComponentHolder
{
public:
	virtual ~ComponentHolder() = default;

	virtual fwRefContainer<RefInstanceRegistry>& GetInstanceRegistry() = 0;

	// Reading a slot nothing filled is the registry's assertion: callers read
	// only what an earlier hook stored.
	template<typename T>
	fwRefContainer<T> GetComponent()
	{
		return GetInstanceRegistry()->template Get<T>();
	}

	template<typename T>
	bool HasComponent()
	{
		return GetInstanceRegistry()->template Has<T>();
	}

	// Stores the component (releasing the previous occupant) and, when it is
	// attachable to this kind of object, tells it where it now lives.
	template<typename T>
	void SetComponent(const fwRefContainer<T>& component)
	{
		GetInstanceRegistry()->Set(component);
		if constexpr (std::is_base_of_v<IAttached<TSelf>, T>)
		{
			if (component)
			{
				component->AttachToObject(static_cast<TSelf*>(this));
			}
		}
	}
};

template<typename TSelf>
class ComponentHolderImpl : public ComponentHolder<TSelf>
{
public:
	ComponentHolderImpl() : m_registry(new RefInstanceRegistry()) {}

	ComponentHolderImpl(const ComponentHolderImpl& other) : m_registry(other.m_registry) {}

	ComponentHolderImpl& operator=(const ComponentHolderImpl& other)
	{
		m_registry = other.m_registry;
		return *this;
	}

	fwRefContainer<RefInstanceRegistry>& GetInstanceRegistry() override { return m_registry; }

private:
	fwRefContainer<RefInstanceRegistry> m_registry;
};
}
