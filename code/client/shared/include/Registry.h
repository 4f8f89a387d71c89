#pragma once

// Services find each other by type name. The runtime owns two process-wide
// objects: the component registry (type name -> dense id) and the global
// instance registry (id -> plain pointer, owning nothing). Instance<T> gives
// each library a typed, cached view of a slot; the cache is per library and
// never cleared, so the first object fetched stays that library's answer.

#include "KyExport.h"
#include "fwRefCountable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class ComponentRegistry
{
public:
	virtual ~ComponentRegistry() = default;
	virtual size_t GetSize() = 0;
	virtual size_t RegisterComponent(std::string_view name) = 0;
};

extern "C" KY_EXPORT ComponentRegistry* CoreGetComponentRegistry();

[[noreturn]] void ReportRegistryAssertion(const char* expression, int line);

template<typename TSlot>
class InstanceRegistryBase : public fwRefCountable
{
public:
	static constexpr size_t kMaxSize = 128;

	InstanceRegistryBase()
	{
		if (CoreGetComponentRegistry()->GetSize() >= kMaxSize)
		{
			ReportRegistryAssertion("CoreGetComponentRegistry()->GetSize() < kMaxSize", 79);
		}
	}

	const TSlot& GetSlot(size_t id) const { return m_slots[Checked(id)]; }
	void SetSlot(size_t id, const TSlot& value) { m_slots[Checked(id)] = value; }

private:
	static size_t Checked(size_t id)
	{
		if (id >= kMaxSize)
		{
			ReportRegistryAssertion("id < kMaxSize", 90);
		}
		return id;
	}

	std::array<TSlot, kMaxSize> m_slots{};
};

// The global registry: plain pointers, owned by the services themselves.
class InstanceRegistry : public InstanceRegistryBase<void*>
{
};

extern "C" KY_EXPORT InstanceRegistry* CoreGetGlobalInstanceRegistry();

// Type names are spelled once per type, exactly as the code spells them.
template<typename T>
struct InstanceTypeName;

#define DECLARE_INSTANCE_TYPE(type)                                 \
	template<>                                                      \
	struct InstanceTypeName<type>                                   \
	{                                                               \
		static constexpr std::string_view value = #type;            \
	};

template<typename T>
class Instance
{
public:
	static size_t GetId()
	{
		static const size_t id = CoreGetComponentRegistry()->RegisterComponent(InstanceTypeName<T>::value);
		return id;
	}

	static T* Get()
	{
		if (ms_cache)
		{
			return ms_cache;
		}
		auto* found = static_cast<T*>(CoreGetGlobalInstanceRegistry()->GetSlot(GetId()));
		if (!found)
		{
			ReportRegistryAssertion("instance != nullptr", 145);
		}
		ms_cache = found;
		return found;
	}

	// Whether a service is stored, without the fatal path of Get.
	static T* TryGet()
	{
		return ms_cache ? ms_cache : static_cast<T*>(CoreGetGlobalInstanceRegistry()->GetSlot(GetId()));
	}

	static void Set(T* object)
	{
		CoreGetGlobalInstanceRegistry()->SetSlot(GetId(), object);
	}

private:
	static inline T* ms_cache = nullptr;
};

// Per-object registries (server instance, resources, clients) own what they
// hold.
class RefInstanceRegistry : public InstanceRegistryBase<fwRefContainer<fwRefCountable>>
{
public:
	template<typename T>
	fwRefContainer<T> Get() const
	{
		const auto& slot = GetSlot(Instance<T>::GetId());
		if (!slot)
		{
			ReportRegistryAssertion("instance.GetRef()", 164);
		}
		return fwRefContainer<T>(static_cast<T*>(slot.GetRef()));
	}

	template<typename T>
	bool Has() const
	{
		return static_cast<bool>(GetSlot(Instance<T>::GetId()));
	}

	template<typename T>
	void Set(const fwRefContainer<T>& object)
	{
		SetSlot(Instance<T>::GetId(), fwRefContainer<fwRefCountable>(object.GetRef()));
	}
};
