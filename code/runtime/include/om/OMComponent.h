#pragma once

// The COM-like object model of script-facing objects: 128-bit ids, reference
// counted interfaces and integer result codes (0 success, negative failure).
// The runtime keeps no class list; each library that implements classes
// answers through the OMComponent interface of its component instance, and
// the factory exports ask the loaded components in turn.

#include "Component.h"
#include "KyExport.h"

#include <compare>
#include <cstdint>
#include <cstring>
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

using result_t = int32_t;

constexpr result_t KY_S_OK = 0;
constexpr result_t KY_E_NOINTERFACE = static_cast<result_t>(0x80004002u);

#define KY_SUCCEEDED(x) ((x) >= 0)
#define KY_FAILED(x) ((x) < 0)

// The root of every script-facing interface.
class kyIBase
{
public:
	virtual result_t QueryInterface(const guid_t& riid, void** outObject) = 0;
	virtual uint32_t AddRef() = 0;
	virtual uint32_t Release() = 0;

protected:
	~kyIBase() = default;
};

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
// A library that registers any factory entry answers for OMComponent.
namespace om
{
using FactoryFunction = kyIBase* (*)();

void RegisterFactory(const guid_t& classId, FactoryFunction create);
void RegisterImplements(const guid_t& interfaceId, const guid_t& classId);

struct FactoryRegistration
{
	FactoryRegistration(const guid_t& classId, FactoryFunction create) { RegisterFactory(classId, create); }
};

struct ImplementsRegistration
{
	ImplementsRegistration(const guid_t& interfaceId, const guid_t& classId) { RegisterImplements(interfaceId, classId); }
};
}
