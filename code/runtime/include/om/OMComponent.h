#pragma once

// The COM-like object model of script-facing objects: 128-bit ids, reference
// counted interfaces and integer result codes (0 success, negative failure).
// The runtime keeps no class list; each library that implements classes
// answers through the OMComponent interface of its component instance, and
// the factory exports ask the loaded components in turn.
//
// Objects cross library boundaries only through their virtual tables, so the
// rules here are the whole contract: an interface pointer handed out through
// an out parameter carries one reference for the receiver; in parameters are
// borrowed; objects live on the C heap and the one that drops the last
// reference frees them, whichever library it is in. Nothing relies on RTTI.

#include "Component.h"
#include "HexDigit.h"
#include "KyExport.h"

#include <atomic>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

struct guid_t
{
	uint32_t data1;
	uint16_t data2;
	uint16_t data3;
	uint8_t data4[8];

	// Ordered as raw bytes, the order every cache keyed by ids uses.
	friend bool operator==(const guid_t& a, const guid_t& b) { return std::memcmp(&a, &b, sizeof(guid_t)) == 0; }
	friend bool operator<(const guid_t& a, const guid_t& b) { return std::memcmp(&a, &b, sizeof(guid_t)) < 0; }
};

static_assert(sizeof(guid_t) == 16);

using result_t = int32_t;

constexpr result_t KY_S_OK = 0;
constexpr result_t KY_E_NOINTERFACE = static_cast<result_t>(0x80004002u);
constexpr result_t KY_E_NOTIMPL = static_cast<result_t>(0x80004001u);
constexpr result_t KY_E_INVALIDARG = static_cast<result_t>(0x80070057u);
// The Windows error codes ERROR_FILE_NOT_FOUND and ERROR_NOT_FOUND in their
// result-code form; script runtimes compare against these exact values.
constexpr result_t KY_E_FILE_NOT_FOUND = static_cast<result_t>(0x80070002u);
constexpr result_t KY_E_NOT_FOUND = static_cast<result_t>(0x80070490u);

#define KY_SUCCEEDED(x) ((x) >= 0)
#define KY_FAILED(x) ((x) < 0)

namespace om
{
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" at compile time; a malformed text
// does not compile.
consteval uint8_t HexDigit(char ch)
{
	std::optional<uint8_t> value = ky::HexDigitValue(ch);
	if (!value)
	{
		throw "not a hexadecimal digit";
	}
	return *value;
}

consteval uint64_t HexField(const char* text, int digits)
{
	uint64_t value = 0;
	for (int i = 0; i < digits; ++i)
	{
		value = (value << 4) | HexDigit(text[i]);
	}
	return value;
}

consteval guid_t GuidLiteral(const char (&text)[37])
{
	if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
	{
		throw "a guid is written 8-4-4-4-12";
	}
	guid_t id{};
	id.data1 = static_cast<uint32_t>(HexField(text, 8));
	id.data2 = static_cast<uint16_t>(HexField(text + 9, 4));
	id.data3 = static_cast<uint16_t>(HexField(text + 14, 4));
	id.data4[0] = static_cast<uint8_t>(HexField(text + 19, 2));
	id.data4[1] = static_cast<uint8_t>(HexField(text + 21, 2));
	for (int i = 0; i < 6; ++i)
	{
		id.data4[2 + i] = static_cast<uint8_t>(HexField(text + 24 + i * 2, 2));
	}
	return id;
}

// Every interface names its id once, with KY_INTERFACE_ID after its
// declaration; code asks for it with om::IidOf<T>().
template<typename T>
struct InterfaceId;

template<typename T>
constexpr const guid_t& IidOf()
{
	return InterfaceId<T>::value;
}
}

#define KY_INTERFACE_ID(type, text)                                     \
	template<>                                                          \
	struct om::InterfaceId<type>                                        \
	{                                                                   \
		static constexpr guid_t value = om::GuidLiteral(text);          \
	};

// The root of every script-facing interface.
class kyIBase
{
public:
	virtual result_t QueryInterface(const guid_t& riid, void** outObject) = 0;
	virtual uint32_t AddRef() = 0;
	// 1 when this call destroyed the object, 0 while references remain.
	virtual uint32_t Release() = 0;

protected:
	~kyIBase() = default;
};

KY_INTERFACE_ID(kyIBase, "00000000-0000-0000-c000-000000000046")

class KY_EXPORT OMComponent
{
public:
	virtual ~OMComponent() = default;
	virtual result_t CreateObjectInstance(const guid_t& classId, const guid_t& interfaceId, void** outObject) = 0;
	virtual std::vector<guid_t> GetImplementedClasses(const guid_t& interfaceId) = 0;
};

DECLARE_COMPONENT_INTERFACE(OMComponent)

extern "C" KY_EXPORT result_t CoreKyCreateObjectInstance(const guid_t* classId, const guid_t* interfaceId,
                                                         void** outObject);
extern "C" KY_EXPORT void* CoreKyFindFirstImpl(const guid_t* interfaceId, guid_t* outClassId);
extern "C" KY_EXPORT int32_t CoreKyFindNextImpl(void* findHandle, guid_t* outClassId);
extern "C" KY_EXPORT void CoreKyFindImplClose(void* findHandle);

// Per-library class registration, kept by the library's component glue.
// A library that registers any factory answers for OMComponent.
namespace om
{
// Returns a new object that nobody holds a reference on yet; the glue takes
// the first one.
using FactoryFunction = kyIBase* (*)();

void RegisterFactory(const guid_t& classId, FactoryFunction create);
void RegisterImplements(const guid_t& interfaceId, const guid_t& classId);

// For a library whose classes live outside its own tables (a managed
// runtime's): the glue answers OMComponent with this model instead. Set
// while the library's statics are made, before the loader asks.
void UseObjectModel(OMComponent* model);

struct FactoryRegistration
{
	FactoryRegistration(const guid_t& classId, FactoryFunction create) { RegisterFactory(classId, create); }
};

struct ImplementsRegistration
{
	ImplementsRegistration(const guid_t& interfaceId, const guid_t& classId) { RegisterImplements(interfaceId, classId); }
};
}

namespace ky
{
// The base of every script object: one interface table per listed interface
// in list order, then the reference count, then the class's own members.
// QueryInterface answers the listed ids in order and kyIBase's id with the
// first interface. The storage comes from the C heap, so the last Release
// frees it correctly from any library.
template<typename TClass, typename... Interfaces>
class OMClass : public Interfaces...
{
	static_assert(sizeof...(Interfaces) > 0, "a script object implements at least one interface");

	using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

public:
	OMClass() = default;
	OMClass(const OMClass&) = delete;
	OMClass& operator=(const OMClass&) = delete;

	virtual ~OMClass() = default;

	result_t QueryInterface(const guid_t& riid, void** outObject) override
	{
		void* found = nullptr;
		// Left to right: the first interface whose id matches wins.
		((found == nullptr && riid == om::IidOf<Interfaces>() ? (found = static_cast<Interfaces*>(this)) : nullptr),
		 ...);
		if (!found && riid == om::IidOf<kyIBase>())
		{
			found = static_cast<First*>(this);
		}
		if (!found)
		{
			return KY_E_NOINTERFACE;
		}
		AddRef();
		*outObject = found;
		return KY_S_OK;
	}

	uint32_t AddRef() override { return static_cast<uint32_t>(m_refCount.fetch_add(1) + 1); }

	uint32_t Release() override
	{
		if (m_refCount.fetch_sub(1) - 1 > 0)
		{
			return 0;
		}
		delete this;
		return 1;
	}

	static void* operator new(size_t size)
	{
		if (void* storage = std::malloc(size))
		{
			return storage;
		}
		throw std::bad_alloc();
	}

	static void operator delete(void* storage) { std::free(storage); }

	// The object's kyIBase face, the form factories hand out.
	kyIBase* AsBase() { return static_cast<First*>(this); }

private:
	std::atomic<int32_t> m_refCount{0};
};

// An owning interface pointer: AddRef on copy, Release on reset and
// destruction. Out parameters are filled through GetAddressOf, which leaves
// the pointer owning the reference the callee handed out.
template<typename T>
class OMPtr
{
public:
	OMPtr() = default;

	OMPtr(T* ref) : m_ref(ref)
	{
		if (m_ref)
		{
			m_ref->AddRef();
		}
	}

	OMPtr(const OMPtr& other) : OMPtr(other.m_ref) {}
	OMPtr(OMPtr&& other) noexcept : m_ref(std::exchange(other.m_ref, nullptr)) {}

	~OMPtr() { reset(); }

	OMPtr& operator=(const OMPtr& other)
	{
		OMPtr copy(other);
		std::swap(m_ref, copy.m_ref);
		return *this;
	}

	OMPtr& operator=(OMPtr&& other) noexcept
	{
		OMPtr moved(std::move(other));
		std::swap(m_ref, moved.m_ref);
		return *this;
	}

	// Takes over a reference the caller already owns.
	static OMPtr Adopt(T* ref)
	{
		OMPtr pointer;
		pointer.m_ref = ref;
		return pointer;
	}

	void reset()
	{
		if (T* old = std::exchange(m_ref, nullptr))
		{
			old->Release();
		}
	}

	// Releases what is held and hands out the slot for an out parameter.
	T** GetAddressOf()
	{
		reset();
		return &m_ref;
	}

	// Hands the held reference to the caller.
	T* Detach() { return std::exchange(m_ref, nullptr); }

	template<typename U>
	result_t As(OMPtr<U>* out) const
	{
		if (!m_ref)
		{
			return KY_E_NOINTERFACE;
		}
		return m_ref->QueryInterface(om::IidOf<U>(), reinterpret_cast<void**>(out->GetAddressOf()));
	}

	T* GetRef() const { return m_ref; }
	T* operator->() const { return m_ref; }
	explicit operator bool() const { return m_ref != nullptr; }

private:
	T* m_ref = nullptr;
};

// Creates an object of a class id, from whichever library offers it.
template<typename T>
result_t MakeInterface(OMPtr<T>* out, const guid_t& classId)
{
	return CoreKyCreateObjectInstance(&classId, &om::IidOf<T>(), reinterpret_cast<void**>(out->GetAddressOf()));
}

// Makes an object of this library's class directly and hands out its
// interface T with the only reference.
template<typename TClass, typename T, typename... Args>
OMPtr<T> MakeNew(Args&&... args)
{
	auto* object = new TClass(std::forward<Args>(args)...);
	return OMPtr<T>(static_cast<T*>(object));
}

// What a library's factory entry calls: a fresh object without references.
template<typename TClass>
kyIBase* CreateForFactory()
{
	return (new TClass())->AsBase();
}
}

#define KY_OM_CONCAT_INNER(a, b) a##b
#define KY_OM_CONCAT(a, b) KY_OM_CONCAT_INNER(a, b)

// Registers a creatable class of this library under its class id.
#define KY_REGISTER_CLASS(type, classId) \
	static om::FactoryRegistration KY_OM_CONCAT(g_omFactory, __LINE__)(classId, &ky::CreateForFactory<type>)

// Lists a class among the implementations of an interface, for enumeration.
#define KY_REGISTER_IMPLEMENTS(iface, classId) \
	static om::ImplementsRegistration KY_OM_CONCAT(g_omImplements, __LINE__)(om::IidOf<iface>(), classId)
