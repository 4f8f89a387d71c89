// The .NET host with the real Mono in this process: start-up, the binding
// of the core, the object factory's questions, thread attachment, domain
// ticks, the internal calls and the per-domain heap counts. The small
// assemblies in cores/ (built from tests/cores) stand in for cores with a
// missing method or throwing methods, and for the scripts a stack walk sees.

#include "HeapAccounting.h"
#include "ManagedCore.h"
#include "MonoComponentHostShared.h"

#include "ComponentLoader.h"
#include "MemoryScriptBuffer.h"
#include "Registry.h"
#include "ScriptInterfaces.h"
#include "Utils.h"
#include "console/Console.h"
#include "console/ConsoleVariableManager.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/threads.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace ky::mono
{
namespace
{
// Filled by the print listener on whichever thread prints.
std::mutex g_printedMutex;
// Channel and text of each print, in the order they arrived; touched under g_printedMutex.
std::vector<std::pair<std::string, std::string>> g_printed;

// Written by the probe core's tick on the ticking thread, read after it.
MonoDomain* g_tickedIn = nullptr;
int g_ticks = 0;

// The real core's image, taken once the host has bound it.
MonoImage* g_coreImage = nullptr;

// Called from managed code as an internal call, so the current domain it notes is the one the tick
// really ran in.
void RecordTick()
{
	g_tickedIn = mono_domain_get();
	++g_ticks;
}

// Google Test runs SetUp once before the first test. Mono cannot be started twice in a process, so
// all tests share this one host and have to put back what they change.
class HostEnvironment : public testing::Environment
{
public:
	void SetUp() override
	{
		ComponentLoader::GetInstance()->Initialize();
		// Added before InitializeHost so that prints made during the host's start-up reach the
		// list as well.
		CoreAddPrintListener([](std::string_view channel, const char* text) {
			std::lock_guard lock(g_printedMutex);
			g_printed.emplace_back(std::string(channel), text);
		});
		InitializeHost();
		// Taken from a bound method now, because ProbeCoreTest later swaps g_methods for the probe
		// core's.
		g_coreImage = mono_class_get_image(mono_method_get_class(g_methods.initialize));
		mono_add_internal_call("Halvard.Core.InternalManager::RecordTick", reinterpret_cast<const void*>(&RecordTick));
	}
};

// Runs during static initialisation, ahead of the tests; Google Test takes ownership of the
// environment.
[[maybe_unused]] auto* g_environment = testing::AddGlobalTestEnvironment(new HostEnvironment());

void ClearPrinted()
{
	std::lock_guard lock(g_printedMutex);
	g_printed.clear();
}

// Returns copies made under the lock, so a test can examine them while other threads go on
// printing.
std::vector<std::string> PrintedOn(const std::string& channel)
{
	std::lock_guard lock(g_printedMutex);
	std::vector<std::string> texts;
	for (const auto& [printedChannel, text] : g_printed)
	{
		if (printedChannel == channel)
		{
			texts.push_back(text);
		}
	}
	return texts;
}

std::string TestAssembly(const std::string& file)
{
	return GetExecutableDirectory() + "cores/" + file;
}

// Null when the file cannot be opened; Invoke turns a null image into a test failure.
MonoImage* OpenImage(const std::string& file)
{
	MonoAssembly* assembly = mono_domain_assembly_open(g_rootDomain, TestAssembly(file).c_str());
	return assembly ? mono_assembly_get_image(assembly) : nullptr;
}

// Opened on first use and kept, as g_rootDomain is not set until the environment has run.
MonoImage* ProbeImage()
{
	static MonoImage* image = OpenImage("ProbeCore.dll");
	return image;
}

MonoImage* CoreImage()
{
	return g_coreImage;
}

// A static method's result; a managed exception fails the test.
MonoObject* Invoke(MonoImage* image, const char* description, void** arguments = nullptr)
{
	MonoMethodDesc* desc = mono_method_desc_new(description, true);
	MonoMethod* method = image ? mono_method_desc_search_in_image(desc, image) : nullptr;
	mono_method_desc_free(desc);
	if (!method)
	{
		// Records the failure but does not stop the test, so callers that need the result have to
		// check it for null.
		ADD_FAILURE() << "no method " << description;
		return nullptr;
	}
	MonoObject* raised = nullptr;
	MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &raised);
	EXPECT_EQ(raised, nullptr) << description;
	return result;
}

void* UnboxPointer(MonoObject* boxed)
{
	// The boxed object holds a pointer-sized value, and unboxing yields the address of that value.
	return boxed ? *static_cast<void**>(mono_object_unbox(boxed)) : nullptr;
}

MonoArray* ByteArray(const std::vector<uint8_t>& bytes)
{
	// The array belongs to the calling thread's current domain.
	MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), bytes.size());
	if (!bytes.empty())
	{
		std::memcpy(mono_array_addr_with_size(array, 1, 0), bytes.data(), bytes.size());
	}
	return array;
}

std::vector<uint8_t> Bytes(MonoArray* array)
{
	// Null and empty arrays give the same answer, so a test that has to tell them apart checks for
	// null first.
	if (!array)
	{
		return {};
	}
	auto* first = reinterpret_cast<uint8_t*>(mono_array_addr_with_size(array, 1, 0));
	return std::vector<uint8_t>(first, first + mono_array_length(array));
}

// Ids made here differ in their first byte, by which a test picks the probe core's answer. The
// fixed last byte is not zero, so a copy cut short would not compare equal.
guid_t IdStartingWith(uint8_t first)
{
	uint8_t bytes[16] = {};
	bytes[0] = first;
	bytes[15] = 0xee;
	guid_t id;
	std::memcpy(&id, bytes, sizeof(id));
	return id;
}

std::vector<uint8_t> IdBytes(const guid_t& id)
{
	const auto* first = reinterpret_cast<const uint8_t*>(&id);
	return std::vector<uint8_t>(first, first + sizeof(id));
}

ConsoleVariableManager::EntryPtr TrackingVariable()
{
	return Instance<ConsoleVariableManager>::Get()->FindEntryRaw("mono_enableMemoryUsageTracking");
}

// Makes the host look stopped (no root domain stored) for one scope.
class HostStoppedScope
{
public:
	// Saves the domain whether or not it clears it, so the destructor can restore without asking.
	// The global is plain, so no other thread should use the host meanwhile.
	explicit HostStoppedScope(bool stopped) : m_saved(g_rootDomain)
	{
		if (stopped)
		{
			g_rootDomain = nullptr;
		}
	}
	~HostStoppedScope() { g_rootDomain = m_saved; }

private:
	MonoDomain* m_saved;
};

// The probe core's methods stand in for the real core's during a test.
class ProbeCoreTest : public testing::Test
{
protected:
	void SetUp() override
	{
		m_saved = g_methods;
		// Bound once for all tests of the fixture; g_methods itself is swapped in and restored
		// around each one.
		static BoundMethods probe = BindManagedCore(TestAssembly("ProbeCore.dll"));
		g_methods = probe;
	}

	void TearDown() override { g_methods = m_saved; }

private:
	BoundMethods m_saved;
};

TEST(HostStartUp, SetsMonosEnvironmentAndASecondInitializeChangesNothing)
{
	struct Case
	{
		const char* name;
		std::string value;
	};
	// The expected values are those MonoComponentHostShared::Initialize puts into the environment;
	// MONO_PATH is rebuilt with the same two functions it uses.
	for (const Case& c : {Case{"MONO_PATH", MonoSearchPath(RuntimeRoot())}, Case{"MONO_THREADS_SUSPEND", "preemptive"},
	                      Case{"MONO_GC_PARAMS", "mode=pause:5,nursery-size=16m"}})
	{
		const char* value = std::getenv(c.name);
		ASSERT_NE(value, nullptr) << c.name;
		EXPECT_EQ(value, c.value) << c.name;
	}

	auto tracking = TrackingVariable();
	ASSERT_TRUE(tracking);
	// Moves the variable and MONO_GC_PARAMS away from what a full start-up would set, so a second
	// Initialize that did its work again would be noticed.
	ASSERT_TRUE(tracking->SetValueString("false"));
	setenv("MONO_GC_PARAMS", "changed by the test", 1);
	MonoDomain* root = mono_get_root_domain();

	MonoComponentHostShared::Initialize();

	EXPECT_STREQ(std::getenv("MONO_GC_PARAMS"), "changed by the test");
	EXPECT_EQ(mono_get_root_domain(), root);
	// The same entry, since the variable is created under a once flag; a second creation could
	// also have reset its value to true.
	EXPECT_EQ(TrackingVariable(), tracking);
	EXPECT_EQ(tracking->GetValueString(), "false");
	// The variable was created with the switch's address, so setting it to false has to show here.
	EXPECT_FALSE(MemoryTrackingSwitch());

	// Later tests run in the same process and expect the start-up values.
	setenv("MONO_GC_PARAMS", "mode=pause:5,nursery-size=16m", 1);
	tracking->SetValueString("true");
}

TEST(HostStartUpDeathTest, ACoreThatCannotBeBoundEndsTheServerAfterAllLookups)
{
	// This style starts the test binary afresh for the child; a plain fork would carry over just
	// the calling thread and none of Mono's others.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Case
	{
		const char* file;
		const char* message;
	};
	// The first file opens but fails in the lookups, the second cannot be opened at all.
	for (const Case& c : {Case{"CoreWithoutTick.dll", "Couldn't find one or more Halvard.Core methods.\n"},
	                      Case{"NoSuchCore.dll", "Could not load Halvard.Core.dll.\n"}})
	{
		// The message is a regular expression searched for in the child's standard error, and
		// FatalError has to leave with exit code 1.
		EXPECT_EXIT(BindManagedCore(TestAssembly(c.file)), testing::ExitedWithCode(1), c.message) << c.file;
	}
}

TEST(HostStartUp, ACoreWhoseInitializeThrowsIsReportedAndTheHostStaysUp)
{
	BoundMethods probe = BindManagedCore(TestAssembly("ProbeCore.dll"));
	// Drops what earlier tests and the binding printed, so that exactly one entry is expected
	// below.
	ClearPrinted();

	InitializeManagedCore(probe);

	std::vector<std::string> printed = PrintedOn("monohost");
	ASSERT_EQ(printed.size(), 1u);
	// rfind with position 0 can match at the very start alone, which makes this a prefix check.
	EXPECT_EQ(printed[0].rfind("Exception in Mono script environment: System.InvalidOperationException: the probe core "
	                           "refuses to start",
	                           0),
	          0u)
		<< printed[0];
	// The throwing method's name comes from the stack trace in the report.
	EXPECT_NE(printed[0].find("RuntimeManager.Initialize"), std::string::npos) << printed[0];
	EXPECT_EQ(g_rootDomain, mono_get_root_domain());
}

TEST(PrintException, PrintsTheStringFormOrTheMessageWhenTheStringFormThrows)
{
	struct Case
	{
		const char* factory;
		std::string text;
		const char* method;
	};
	// The second exception throws from its own string form, so PrintException falls back to its
	// Message property. That text ends in a newline because the report puts one between message
	// and stack; the first leaves it off, as more text may follow there.
	for (const Case& c : {Case{"Halvard.Tests.Exceptions:Plain", "System.InvalidOperationException: plain failure", "Plain"},
	                      Case{"Halvard.Tests.Exceptions:Unprintable", "message of an unprintable exception\n",
	                           "Unprintable"}})
	{
		MonoObject* exception = Invoke(ProbeImage(), c.factory);
		ASSERT_NE(exception, nullptr) << c.factory;
		ClearPrinted();

		MonoComponentHostShared::PrintException(exception, false);

		std::vector<std::string> printed = PrintedOn("monohost");
		ASSERT_EQ(printed.size(), 1u) << c.factory;
		std::string head = "Exception in Mono script environment: " + c.text;
		ASSERT_EQ(printed[0].compare(0, head.size(), head), 0) << printed[0];
		// The managed stack follows, naming the method that threw.
		EXPECT_NE(printed[0].find(c.method, head.size()), std::string::npos) << printed[0];
		EXPECT_EQ(printed[0].find("no string form"), std::string::npos) << printed[0];
	}
}

TEST(PrintExceptionDeathTest, AFatalExceptionEndsTheServerWithItsText)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child process runs this test from its beginning, so it makes its own exception before
	// reaching the statement that ends it.
	MonoObject* exception = Invoke(ProbeImage(), "Halvard.Tests.Exceptions:Plain");
	ASSERT_NE(exception, nullptr);
	EXPECT_EXIT(MonoComponentHostShared::PrintException(exception, true), testing::ExitedWithCode(1),
	            "Unhandled exception in Mono script environment: System.InvalidOperationException: plain failure");
}

TEST_F(ProbeCoreTest, CreateObjectInstanceHandsOnTheCoresPointerOrRefuses)
{
	// A value neither the core nor the host writes, which tells a slot left alone from one set to
	// null.
	void* const untouched = reinterpret_cast<void*>(0xdead);
	struct Case
	{
		uint8_t classId;
		bool hostStopped;
		result_t result;
		void* slot;
	};
	// The class id's first byte selects the probe core's behaviour. A returned zero overwrites the
	// slot with null, while an exception or a stopped host leaves the marker in place.
	for (const Case& c : {Case{3, false, KY_S_OK, reinterpret_cast<void*>(0x5eed)},
	                      Case{1, false, KY_E_NOINTERFACE, nullptr},        // the core returns zero
	                      Case{2, false, KY_E_NOINTERFACE, untouched},      // the core throws
	                      Case{3, true, KY_E_NOINTERFACE, untouched}})
	{
		// Lasts for one case, so the next starts with the host running again.
		HostStoppedScope stopped(c.hostStopped);
		void* slot = untouched;
		EXPECT_EQ(CreateThroughManagedCore(IdStartingWith(c.classId), IdStartingWith(9), &slot), c.result)
			<< int(c.classId) << " stopped " << c.hostStopped;
		EXPECT_EQ(slot, c.slot) << int(c.classId) << " stopped " << c.hostStopped;
	}
}

TEST_F(ProbeCoreTest, GetImplementedClassesCopiesTheCoresIdsInOrderOrAnswersNone)
{
	struct Case
	{
		uint8_t interfaceId;
		bool hostStopped;
		std::vector<std::vector<uint8_t>> classes;
	};
	// Two ids in a fixed order show that the whole array is copied and not reordered; a null
	// array, an exception and a stopped host all give an empty list.
	for (const Case& c : {Case{3, false, {IdBytes(IdStartingWith(7)), IdBytes(IdStartingWith(8))}},
	                      Case{1, false, {}},  // a null array
	                      Case{2, false, {}},  // the core throws
	                      Case{3, true, {}}})
	{
		HostStoppedScope stopped(c.hostStopped);
		std::vector<std::vector<uint8_t>> classes;
		for (const guid_t& id : ClassesFromManagedCore(IdStartingWith(c.interfaceId)))
		{
			// Compared as raw bytes, which covers the full width of each id.
			classes.push_back(IdBytes(id));
		}
		EXPECT_EQ(classes, c.classes) << int(c.interfaceId) << " stopped " << c.hostStopped;
	}
}

TEST_F(ProbeCoreTest, TickInDomainTicksInsideTheGivenDomainAndComesBack)
{
	auto* current = reinterpret_cast<MonoAppDomain*>(Invoke(ProbeImage(), "Halvard.Tests.Domains:Current"));
	auto* child = reinterpret_cast<MonoAppDomain*>(Invoke(ProbeImage(), "Halvard.Tests.Domains:CreateChild"));
	ASSERT_NE(current, nullptr);
	ASSERT_NE(child, nullptr);
	MonoDomain* root = mono_domain_get();
	MonoDomain* childDomain = mono_domain_from_appdomain(child);
	// The child case proves nothing unless its domain differs from the one the test runs in.
	ASSERT_NE(childDomain, root);

	struct Case
	{
		const char* name;
		MonoAppDomain* domain;
		int ticks;
		MonoDomain* tickedIn;
	};
	// Without a domain the function returns before ticking. The current domain needs no switch,
	// and the child has to be entered for the tick and left after it.
	for (const Case& c : {Case{"no domain", nullptr, 0, nullptr}, Case{"the current domain", current, 1, root},
	                      Case{"another domain", child, 1, childDomain}})
	{
		g_ticks = 0;
		g_tickedIn = nullptr;
		GI_TickInDomain(c.domain);
		EXPECT_EQ(g_ticks, c.ticks) << c.name;
		EXPECT_EQ(g_tickedIn, c.tickedIn) << c.name;
		// Checked after each case, since a domain left switched would carry over into the next.
		EXPECT_EQ(mono_domain_get(), root) << c.name;
	}
	// Possible because the thread is back in the root domain; a thread cannot unload a domain it
	// is still inside.
	mono_domain_unload(childDomain);
}

TEST(ThreadAttachment, AttachesANewThreadOnceAndLeavesThreadsThatHaveADomainAlone)
{
	struct Case
	{
		const char* name;
		bool attachedByItself;
		bool hostStoppedAtFirstCall;
		bool domainAfterFirst;
	};
	for (const Case& c : {Case{"a new thread", false, false, true},
	                      // It detaches itself before it ends; a second detach by the host would fail.
	                      Case{"a thread with a domain", true, false, true},
	                      // Calls before the host runs leave the thread as new.
	                      Case{"a thread that asked before the host ran", false, true, false}})
	{
		MonoDomain* afterFirst = nullptr;
		MonoDomain* afterSecond = nullptr;
		// Each case needs a thread of its own, because the attachment record is thread-local and
		// is filled once. Its destructor runs as the thread ends, before join returns.
		std::thread([&] {
			MonoThread* own = c.attachedByItself ? mono_thread_attach(g_rootDomain) : nullptr;
			{
				// Covers the first call alone; the second one below sees the host running again.
				HostStoppedScope stopped(c.hostStoppedAtFirstCall);
				MonoEnsureThreadAttached();
				afterFirst = mono_domain_get();
			}
			// For the first two cases this call has nothing left to do. For the third it is the
			// one that attaches, since the earlier call returned without marking the thread as
			// done.
			MonoEnsureThreadAttached();
			afterSecond = mono_domain_get();
			if (own)
			{
				mono_thread_detach(own);
			}
		}).join();
		// Evaluated after join, when the scope has restored g_rootDomain and the thread's writes
		// are visible.
		EXPECT_EQ(afterFirst, c.domainAfterFirst ? g_rootDomain : nullptr) << c.name;
		EXPECT_EQ(afterSecond, g_rootDomain) << c.name;
	}
}

TEST(GameInterface, PrintLogPrintsTheMessageAsItIs)
{
	// Used as a format string, these messages would be altered or read arguments that do not
	// exist; each has to arrive unchanged and once.
	for (const char* message : {"100%d done\n", "%s%s%n%x\n", "plain line\n"})
	{
		ClearPrinted();
		void* arguments[] = {mono_string_new(g_rootDomain, "probe"), mono_string_new(g_rootDomain, message)};
		Invoke(CoreImage(), "Halvard.Core.GameInterface:PrintLog", arguments);
		EXPECT_EQ(PrintedOn("probe"), std::vector<std::string>{message});
	}
}

TEST(GameInterface, MemoryBuffersCarryTheArraysBytesAndAnEmptyArrayGivesNone)
{
	for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x93, 1, 2, 3}})
	{
		void* arguments[] = {ByteArray(bytes)};
		auto* buffer = static_cast<IScriptBuffer*>(
			UnboxPointer(Invoke(CoreImage(), "Halvard.Core.GameInterface:MakeMemoryBuffer", arguments)));
		// An empty array gives a null pointer, so there is no buffer to examine or release.
		if (bytes.empty())
		{
			EXPECT_EQ(buffer, nullptr);
			continue;
		}
		ASSERT_NE(buffer, nullptr);
		ASSERT_EQ(buffer->GetLength(), bytes.size());
		EXPECT_EQ(std::memcmp(buffer->GetBytes(), bytes.data(), bytes.size()), 0);
		// The pointer came out of managed code as a bare reference that this test has to give up
		// itself.
		buffer->Release();
	}
}

TEST(GameInterface, ReadingACellGivesItsBufferBytesOrNoneForAnEmptyCell)
{
	for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x91, 0x2a}})
	{
		// The cell is a slot that holds a buffer pointer, hence the two levels; it starts out
		// empty.
		auto** cell = static_cast<IScriptBuffer**>(UnboxPointer(Invoke(CoreImage(), "Halvard.Core.GameInterface:MakeScriptBuffer")));
		ASSERT_NE(cell, nullptr);
		ASSERT_EQ(*cell, nullptr);
		if (!bytes.empty())
		{
			*cell = MakeMemoryScriptBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())).Detach();
		}
		// The argument is itself a pointer, and mono_runtime_invoke expects the address of the
		// value, so a third level appears here.
		void* arguments[] = {&cell};
		auto* array = reinterpret_cast<MonoArray*>(Invoke(CoreImage(), "Halvard.Core.GameInterface:ReadScriptBuffer", arguments));
		// An empty cell still has to give an array. Bytes would hide a null one, so it is ruled
		// out first.
		ASSERT_NE(array, nullptr);
		EXPECT_EQ(Bytes(array), bytes);
	}
}

TEST(GameInterface, StackWalksShowScriptFramesWithTheirResourceFileAndSkipTheRuntimes)
{
	struct Case
	{
		const char* assembly;
		const char* method;
		std::vector<std::string> names;
	};
	// The same walker in an assembly whose name begins with "System" yields no frames, because
	// IsRuntimeAssembly skips it.
	for (const Case& c : {Case{"Game.dll", "Probe.Walker:Walk", {"Walk"}},
	                      // Ends below the first call-out above the entry.
	                      Case{"Game.dll", "Probe.Walker:WalkBelowCallOut", {"WalkBelowCallOut"}},
	                      Case{"SystemProbe.dll", "Probe.Walker:Walk", {}}})
	{
		void* arguments[] = {mono_string_new(g_rootDomain, "race")};
		auto* packed = reinterpret_cast<MonoArray*>(Invoke(OpenImage(c.assembly), c.method, arguments));
		std::vector<uint8_t> bytes = Bytes(packed);
		// A list without frames is still one byte long, so no bytes at all would mean that the
		// walk failed.
		ASSERT_FALSE(bytes.empty()) << c.method;
		msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
		ASSERT_EQ(handle.get().type, msgpack::type::ARRAY) << c.method;
		// The exact count shows that no core or wrapper frames slipped in; it also guards the
		// indexing below.
		ASSERT_EQ(handle.get().via.array.size, c.names.size()) << c.assembly << " " << c.method;
		for (size_t i = 0; i < c.names.size(); ++i)
		{
			auto frame = handle.get().via.array.ptr[i].as<std::map<std::string, msgpack::object>>();
			std::string name = frame.at("name").as<std::string>();
			// The display name of the real core, such as "Probe.Walker.Walk(string resourceName)".
			EXPECT_NE(name.find("Walker." + c.names[i] + "("), std::string::npos) << name;
			EXPECT_EQ(frame.at("file").as<std::string>(), "@race/Game.dll");
			// Just the ending is compared, as the folder depends on where the assembly was built.
			EXPECT_TRUE(frame.at("sourcefile").as<std::string>().ends_with("Walker.cs"))
				<< frame.at("sourcefile").as<std::string>();
			if (c.names[i] == "Walk")
			{
				// Tied to the position of the call in Walker.cs; moving lines in that source
				// changes the number.
				EXPECT_EQ(frame.at("line").as<int>(), 15);
			}
		}
	}
}

TEST(HeapAccounting, CountsADomainAtTheCollectionAfterAQueryAndKeepsTheLastWalkWhileTrackingIsOff)
{
	// 4 << 20 is 4194304 bytes, large enough to stand out against the rest of the root domain's
	// heap.
	constexpr size_t kHeld = 4 << 20;
	int32_t rootId = mono_domain_get_id(g_rootDomain);
	// A request still open from elsewhere is served here, so the walks below
	// are the ones this test asks for.
	QueryDomainUsage(rootId);
	mono_gc_collect(mono_gc_max_generation());

	auto* child = reinterpret_cast<MonoAppDomain*>(Invoke(ProbeImage(), "Halvard.Tests.Domains:CreateChild"));
	ASSERT_NE(child, nullptr);
	MonoDomain* childDomain = mono_domain_from_appdomain(child);
	int32_t childId = mono_domain_get_id(childDomain);
	// The child did not exist at the last walk, so it reads as zero. The query also asks for the
	// walk that the next collection makes.
	EXPECT_EQ(QueryDomainUsage(childId), 0u);
	mono_gc_collect(mono_gc_max_generation());
	uint64_t counted = QueryDomainUsage(childId);
	EXPECT_GT(counted, 0u);
	// No collection lies between the two queries, so both read the same walk.
	EXPECT_EQ(QueryDomainUsage(childId), counted);
	mono_domain_unload(childDomain);

	struct Case
	{
		const char* tracking;
		bool grows;
	};
	// The order matters: the first case leaves a count behind, which the second then expects to
	// stay as it is.
	for (const Case& c : {Case{"true", true}, Case{"false", false}})
	{
		ASSERT_TRUE(TrackingVariable()->SetValueString(c.tracking));
		QueryDomainUsage(rootId);
		mono_gc_collect(mono_gc_max_generation());
		// Reads the count before the allocation and at the same time requests the walk for the
		// collection after it.
		uint64_t before = QueryDomainUsage(rootId);
		// The handle keeps the array reachable through the collection; without it the bytes could
		// be freed before they are counted. False means the array is not pinned.
		uint32_t held = mono_gchandle_new(reinterpret_cast<MonoObject*>(ByteArray(std::vector<uint8_t>(kHeld))), false);
		mono_gc_collect(mono_gc_max_generation());
		uint64_t after = QueryDomainUsage(rootId);
		// Released after the count is read, so that the array can be collected later.
		mono_gchandle_free(held);
		if (c.grows)
		{
			// Other garbage may go at the same collection; the held array stays.
			EXPECT_LT(before, kHeld) << "tracking " << c.tracking;
			EXPECT_GE(after, kHeld) << "tracking " << c.tracking;
		}
		else
		{
			// With tracking off the collection makes no new walk, so the held array does not
			// change the answer.
			EXPECT_EQ(after, before) << "tracking " << c.tracking;
		}
	}
	// Returns the shared host to the state other tests expect.
	TrackingVariable()->SetValueString("true");
}
}
}
