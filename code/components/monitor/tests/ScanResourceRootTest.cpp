/*
 * Checks the report's exact bytes, the path normaliser, and the life of a callback reference
 * through whole scans. For the scans, handlers for the two reference natives and the
 * call-reference callback write to one static record under its mutex. Each release signals the
 * record's condition variable, and as the release follows the callback, a test waits for releases
 * and then reads the calls. SetUp clears the record, so a test has to wait for its own scans
 * before it ends, or a late one would write into the next test's record.
 */
#include "ScanResourceRoot.h"

#include "NativeHash.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"

#include "console/Console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <msgpack.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string Bytes(std::initializer_list<int> values)
{
	std::string out;
	for (int value : values)
	{
		out += static_cast<char>(value);
	}
	return out;
}

// Builds a msgpack string. Up to 31 bytes the length sits in the first byte, so "path" starts with
// 0xA4; longer text gets 0xD9 and one length byte, which limits this helper to 255 bytes.
std::string Str(const std::string& text)
{
	std::string out;
	if (text.size() < 32)
	{
		out += static_cast<char>(0xA0 | text.size());
	}
	else
	{
		out += static_cast<char>(0xD9);
		out += static_cast<char>(text.size());
	}
	return out + text;
}

TEST(ScanReport, EncodesPairsInOrderWithTheShortestForms)
{
	ky::ScanRootResult result;
	// Each count needs a different integer form: 200 is past 127 and takes 0xCC with one byte, -1
	// fits the single byte 0xFF, and 70000 is past 65535 and takes 0xCE with the four bytes 00 01
	// 11 70.
	result.newResources = 200;
	result.updatedResources = -1;
	result.reloadedResources = 70000;
	// Added out of order on purpose: the report must list "B" (0x42) before "b" (0x62), and
	// "author" before "fx_version".
	result.resources["b"] = {"/r/b", {{"fx_version", {"cerulean"}}, {"author", {"x", "y"}}}};
	result.resources["B"] = {"/r/B", {}};
	// Forty characters are too many for the short string header, so this message covers the 0xD9
	// form.
	result.messages.push_back({"warning", "c", "no_manifest", {}, std::string(40, 'm')});

	// 0x91 is an array of one element and 0x85 a map of five pairs. Further down, 0x82 is a map of
	// two, 0x80 an empty map and 0x90 an empty array.
	std::string expected = Bytes({0x91, 0x85});
	expected += Str("newResources") + Bytes({0xCC, 200});
	expected += Str("updatedResources") + Bytes({0xFF});
	expected += Str("reloadedResources") + Bytes({0xCE, 0x00, 0x01, 0x11, 0x70});
	expected += Str("resources") + Bytes({0x82});
	expected += Str("B") + Bytes({0x82}) + Str("path") + Str("/r/B") + Str("metadata") + Bytes({0x80});
	expected += Str("b") + Bytes({0x82}) + Str("path") + Str("/r/b") + Str("metadata") + Bytes({0x82});
	expected += Str("author") + Bytes({0x92}) + Str("x") + Str("y");
	expected += Str("fx_version") + Bytes({0x91}) + Str("cerulean");
	expected += Str("messages") + Bytes({0x91, 0x85});
	expected += Str("type") + Str("warning") + Str("resource") + Str("c") + Str("identifier") + Str("no_manifest");
	expected += Str("args") + Bytes({0x90}) + Str("message") + Str(std::string(40, 'm'));

	std::string encoded = ky::EncodeScanReport(result);
	EXPECT_EQ(encoded, expected);

	// The C library reads it as one array holding one five-pair map.
	msgpack_unpacked unpacked;
	msgpack_unpacked_init(&unpacked);
	size_t offset = 0;
	ASSERT_EQ(msgpack_unpack_next(&unpacked, encoded.data(), encoded.size(), &offset), MSGPACK_UNPACK_SUCCESS);
	EXPECT_EQ(offset, encoded.size());
	ASSERT_EQ(unpacked.data.type, MSGPACK_OBJECT_ARRAY);
	ASSERT_EQ(unpacked.data.via.array.size, 1u);
	// This points into memory that unpacked owns, so it may be read only until the destroy call
	// below.
	const msgpack_object& report = unpacked.data.via.array.ptr[0];
	ASSERT_EQ(report.type, MSGPACK_OBJECT_MAP);
	EXPECT_EQ(report.via.map.size, 5u);
	// Pair 1 is updatedResources, the negative count.
	EXPECT_EQ(report.via.map.ptr[1].val.type, MSGPACK_OBJECT_NEGATIVE_INTEGER);
	EXPECT_EQ(report.via.map.ptr[1].val.via.i64, -1);
	msgpack_unpacked_destroy(&unpacked);
}

TEST(ScanReport, AnEmptyScanStillHasAllFiveKeys)
{
	std::string expected = Bytes({0x91, 0x85}) + Str("newResources") + Bytes({0x00}) + Str("updatedResources") +
	                       Bytes({0x00}) + Str("reloadedResources") + Bytes({0x00}) + Str("resources") +
	                       Bytes({0x80}) + Str("messages") + Bytes({0x90});
	EXPECT_EQ(ky::EncodeScanReport({}), expected);
}

TEST(ResourcePath, NormalisesLexicallyWithSlashesAlone)
{
	// A ".." above the root is dropped, while a leading one in a relative path stays. A path that
	// cancels out becomes ".", not empty; a trailing slash is kept; a backslash is an ordinary
	// character of a name.
	const std::pair<const char*, const char*> cases[] = {
	    {"", ""},
	    {"/srv//res/./a/../b/", "/srv/res/b/"},
	    {"/../srv/x", "/srv/x"},
	    {"res/..", "."},
	    {"a/b/../..", "."},
	    {"/srv/a\\b/./c", "/srv/a\\b/c"},
	    {"../x/..", ".."},
	};
	for (const auto& [path, normal] : cases)
	{
		EXPECT_EQ(ky::NormaliseResourcePath(path), normal) << path;
	}
}

// Fake reference natives and a manager whose calls are recorded: what a
// script host would do, with counts instead of functions.
class ScanNativeTest : public ::testing::Test
{
protected:
	struct Record
	{
		std::mutex mutex;
		std::condition_variable changed;
		std::vector<std::string> duplicated;
		std::vector<std::string> deleted;
		std::vector<std::pair<std::string, std::string>> calls;
	};

	// One record serves the whole process, because the handlers are registered once for the suite
	// while a new fixture object is made for each test.
	static Record& Calls()
	{
		static Record record;
		return record;
	}

	static void SetUpTestSuite()
	{
		ky::ScriptEngine::RegisterNativeHandler("DUPLICATE_FUNCTION_REFERENCE", [](ky::ScriptContext& context) {
			std::lock_guard lock(Calls().mutex);
			// The vector holds strings, so the text is copied here and the argument's pointer need
			// not outlive the call.
			Calls().duplicated.emplace_back(context.GetArgument<const char*>(0));
		});
		ky::ScriptEngine::RegisterNativeHandler("DELETE_FUNCTION_REFERENCE", [](ky::ScriptContext& context) {
			std::lock_guard lock(Calls().mutex);
			Calls().deleted.emplace_back(context.GetArgument<const char*>(0));
			Calls().changed.notify_all();
		});
		ky::ResourceManager::SetCallRefCallback([](const std::string& reference, const std::string& arguments) {
			std::lock_guard lock(Calls().mutex);
			Calls().calls.emplace_back(reference, arguments);
			return std::string();
		});
	}

	void SetUp() override
	{
		std::lock_guard lock(Calls().mutex);
		Calls().duplicated.clear();
		Calls().deleted.clear();
		Calls().calls.clear();
		manager = ky::CreateResourceManager();
		manager->MakeCurrent();
	}

	// Scans end by releasing their reference.
	bool WaitForReleases(size_t count)
	{
		std::unique_lock lock(Calls().mutex);
		// True once at least count releases are recorded. The ten-second limit turns a lost
		// release into a failed test instead of a hang.
		return Calls().changed.wait_for(lock, std::chrono::seconds(10),
		                                [count] { return Calls().deleted.size() >= count; });
	}

	fwRefContainer<ky::ResourceManager> manager;
};

TEST_F(ScanNativeTest, NullArgumentsAreNamedByTheFirstNullIndex)
{
	auto never = [](const std::string&, ky::resources::ScanResult*) { FAIL(); };
	const std::tuple<const char*, const char*, const char*> cases[] = {
	    {nullptr, nullptr, "Argument at index 0 was null."},
	    {nullptr, "r:1:1", "Argument at index 0 was null."},
	    {"/x", nullptr, "Argument at index 1 was null."},
	};
	for (const auto& [root, callback, error] : cases)
	{
		try
		{
			ky::StartResourceRootScan(root, callback, never);
			// Reached only when the call did not throw.
			ADD_FAILURE() << error;
		}
		catch (const std::runtime_error& thrown)
		{
			EXPECT_STREQ(thrown.what(), error);
		}
	}
	std::lock_guard lock(Calls().mutex);
	// A refused call has not duplicated the reference, so there is none to release.
	EXPECT_TRUE(Calls().duplicated.empty());
}

TEST_F(ScanNativeTest, TwoScansAtOnceEachCallBackOnceWithTheirOwnReport)
{
	// The first scan is still running when the second has called back and
	// let go of its reference: they overlap, and finish in the other order.
	auto scanner = [](const std::string& root, ky::resources::ScanResult* result) {
		if (root == "/first")
		{
			std::unique_lock lock(Calls().mutex);
			// Waiting gives up the mutex, which the second scan's handlers need to record their
			// calls. If the time runs out the scan still goes on, and the checks below accept
			// either order.
			Calls().changed.wait_for(lock, std::chrono::seconds(10), [] { return !Calls().deleted.empty(); });
			result->newResources = 1;
		}
		else
		{
			result->newResources = 2;
		}
	};
	ky::StartResourceRootScan("/first", "mon:1:1", scanner);
	ky::StartResourceRootScan("/second", "mon:1:2", scanner);
	ASSERT_TRUE(WaitForReleases(2));

	ky::ScanRootResult first;
	first.newResources = 1;
	ky::ScanRootResult second;
	second.newResources = 2;
	std::lock_guard lock(Calls().mutex);
	// Once the second has started, either may finish first.
	std::vector<std::pair<std::string, std::string>> expected = {
	    {"mon:1:2", ky::EncodeScanReport(second)},
	    {"mon:1:1", ky::EncodeScanReport(first)},
	};
	EXPECT_THAT(Calls().calls, testing::UnorderedElementsAreArray(expected));
	// Compared in order, unlike the releases: each start is expected to duplicate its reference
	// before the next start is made.
	EXPECT_EQ(Calls().duplicated, (std::vector<std::string>{"mon:1:1", "mon:1:2"}));
	EXPECT_THAT(Calls().deleted, testing::UnorderedElementsAre("mon:1:2", "mon:1:1"));
}

TEST_F(ScanNativeTest, AFailingScanIsReportedAndReleasesItsReferenceOnce)
{
	std::vector<std::string> printed;
	std::mutex printedLock;
	// The print listener stays registered after this test, so it goes through a static function
	// object that is never freed. Repeated runs then share one registration. The function is
	// emptied at the end because it refers to this test's local variables.
	static std::function<void(std::string_view, const char*)>* listener = nullptr;
	if (!listener)
	{
		listener = new std::function<void(std::string_view, const char*)>();
		CoreAddPrintListener([](std::string_view channel, const char* text) {
			if (*listener)
			{
				(*listener)(channel, text);
			}
		});
	}
	*listener = [&](std::string_view channel, const char* text) {
		std::lock_guard lock(printedLock);
		// Other channels may print meanwhile, and would upset the count of one below.
		if (channel == "monitor")
		{
			printed.emplace_back(text);
		}
	};

	ky::StartResourceRootScan("/broken root", "mon:2:7", [](const std::string&, ky::resources::ScanResult*) {
		throw std::runtime_error("disk on fire");
	});
	ASSERT_TRUE(WaitForReleases(1));
	// The report is printed before the release.
	{
		std::lock_guard lock(printedLock);
		ASSERT_EQ(printed.size(), 1u);
		EXPECT_NE(printed[0].find("/broken root"), std::string::npos) << printed[0];
		EXPECT_NE(printed[0].find("disk on fire"), std::string::npos) << printed[0];
	}
	*listener = nullptr;

	std::lock_guard lock(Calls().mutex);
	// A scan that throws makes no callback call at all; the release is the only sign the script
	// side gets.
	EXPECT_TRUE(Calls().calls.empty());
	EXPECT_EQ(Calls().deleted, std::vector<std::string>{"mon:2:7"});
}

TEST_F(ScanNativeTest, AnEmptyFolderGivesTheEmptyReport)
{
	// The process id keeps test runs that go on at the same time out of each other's folder.
	auto folder = std::filesystem::temp_directory_path() / ("quovan-scan-empty-" + std::to_string(getpid()));
	std::filesystem::create_directories(folder);
	// The real scanner runs here, where the other tests pass a lambda.
	ky::StartResourceRootScan(folder.c_str(), "mon:3:1", &ky::ScanWithPrivateManager);
	ASSERT_TRUE(WaitForReleases(1));
	// Removed only after the release, since the worker may still be walking the folder until then.
	std::filesystem::remove_all(folder);

	std::lock_guard lock(Calls().mutex);
	ASSERT_EQ(Calls().calls.size(), 1u);
	EXPECT_EQ(Calls().calls[0].second, ky::EncodeScanReport({}));
}
}

TEST_F(ScanNativeTest, AReportStillComesWhenTheWorkerMissesEveryTicksWindow)
{
	// The monitor ticks on, but every tick's end is noted as if the worker
	// woke 20 ms after it, as on a machine too busy to wake it in time: past
	// the window in which a report may start after a tick.
	std::atomic<bool> ticking = true;
	std::thread ticks([&ticking] {
		while (ticking)
		{
			ky::NoteMonitorTickEndedAt(std::chrono::steady_clock::now() - std::chrono::milliseconds(20));
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
	});
	ky::StartResourceRootScan("/late", "mon:4:1",
	                          [](const std::string&, ky::resources::ScanResult* result) { result->newResources = 4; });
	// The result is kept and asserted only after the join: a failing ASSERT returns at once, and
	// destroying a thread that is still joinable ends the whole process.
	const bool released = WaitForReleases(1);
	ticking = false;
	ticks.join();
	ASSERT_TRUE(released);

	ky::ScanRootResult late;
	late.newResources = 4;
	std::lock_guard lock(Calls().mutex);
	ASSERT_EQ(Calls().calls.size(), 1u);
	EXPECT_EQ(Calls().calls[0].second, ky::EncodeScanReport(late));
}
