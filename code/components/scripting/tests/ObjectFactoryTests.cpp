// Creation and enumeration across libraries through the runtime's object
// factory, with the classes of the host library and the fake runtimes.

#include "ScriptingTestSupport.h"

#include "fixtures/FakeScriptRuntime.h"

#include <gtest/gtest.h>

#include <vector>

namespace ky::test
{
namespace
{
// Walks a find handle to its end. The first call fills classId along with the handle, so the loop
// stores an id before it asks for the next, and any answer but 1 ends it.
std::vector<guid_t> Implementations(const guid_t& interfaceId)
{
	std::vector<guid_t> classes;
	guid_t classId{};
	void* find = CoreKyFindFirstImpl(&interfaceId, &classId);
	for (bool more = find != nullptr; more; more = CoreKyFindNextImpl(find, &classId) == 1)
	{
		classes.push_back(classId);
	}
	// A search that found nothing has a null handle, and that is closed here too.
	CoreKyFindImplClose(find);
	return classes;
}

TEST(ObjectFactory, RuntimeHandlerIsListedAndCreatedWithTheOnlyReference)
{
	EXPECT_EQ(Implementations(om::IidOf<IScriptRuntimeHandler>()), std::vector<guid_t>{CLSID_ScriptRuntimeHandler});

	void* object = nullptr;
	ASSERT_EQ(CoreKyCreateObjectInstance(&CLSID_ScriptRuntimeHandler, &om::IidOf<IScriptRuntimeHandler>(), &object),
	          KY_S_OK);
	auto* handler = static_cast<IScriptRuntimeHandler*>(object);
	// An answer of 2 shows that creation handed over exactly one reference. Release answers 0
	// while references remain and 1 for the last one.
	EXPECT_EQ(handler->AddRef(), 2u);
	EXPECT_EQ(handler->Release(), 0u);
	EXPECT_EQ(handler->Release(), 1u);
}

TEST(ObjectFactory, InterfaceTheClassLacksGivesNoInterface)
{
	// The pointer starts as its own address, a value that is not null, so a failed creation that
	// cleared it would be noticed.
	void* object = &object;
	EXPECT_EQ(CoreKyCreateObjectInstance(&CLSID_ScriptRuntimeHandler, &om::IidOf<IScriptHost>(), &object),
	          KY_E_NOINTERFACE);
	EXPECT_EQ(object, &object);
}

TEST(ObjectFactory, HostIsListedButCannotBeCreated)
{
	EXPECT_EQ(Implementations(om::IidOf<IScriptHost>()), std::vector<guid_t>{CLSID_ResourceScriptHost});
	void* object = nullptr;
	EXPECT_EQ(CoreKyCreateObjectInstance(&CLSID_ResourceScriptHost, &om::IidOf<IScriptHost>(), &object),
	          KY_E_NOINTERFACE);
}

TEST(ObjectFactory, RuntimeClassesOfAnotherLibraryAreEnumerated)
{
	auto classes = Implementations(om::IidOf<IScriptFileHandlingRuntime>());
	// Counting each id tolerates other runtimes in the list, but still fails if a class is missing
	// or listed twice.
	EXPECT_EQ(std::count(classes.begin(), classes.end(), CLSID_FakeScriptRuntime), 1);
	EXPECT_EQ(std::count(classes.begin(), classes.end(), CLSID_PickyScriptRuntime), 1);
}

TEST(ObjectFactory, ZeroClassIdCreatesTheClassRegisteredUnderTheInterfaceId)
{
	// With an all-zero class id the factory has only the interface id to find the class by.
	const guid_t zero{};
	OMPtr<IFakeProbe> probe;
	ASSERT_EQ(CoreKyCreateObjectInstance(&zero, &om::IidOf<IFakeProbe>(), reinterpret_cast<void**>(probe.GetAddressOf())),
	          KY_S_OK);
	EXPECT_EQ(probe->Answer(), 42);
}
}
}
