// The print system: formatting, filters, listeners and the console column.
// The console writer is replaced so the console thread's output can be read.

#include "NameHash.h"
#include "Tracing.h"
#include "Utils.h"
#include "console/Console.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Owned by the test thread; the console thread appends under the mutex.
std::mutex g_mutex;
std::string g_consoleText;
std::vector<std::pair<std::string, std::string>> g_listened;

// Every entry printed so far counts as pending until the console thread wrote
// it, so once nothing is pending the writer saw all of it.
void WaitForConsole()
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (console::HasPendingConsoleOutput())
	{
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the console thread never wrote its queue";
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

class PrintTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		CoreSetPrintFunction([](std::string_view text) {
			std::lock_guard lock(g_mutex);
			g_consoleText += text;
		});
		CoreAddPrintListener([](std::string_view channel, const char* text) {
			std::lock_guard lock(g_mutex);
			g_listened.emplace_back(std::string(channel), text);
		});
	}

	void SetUp() override
	{
		// Start every case at a line start.
		console::Printf("reset", "\n");
		WaitForConsole();
		std::lock_guard lock(g_mutex);
		g_consoleText.clear();
		g_listened.clear();
	}

	// The console thread must not write into this file's globals once the
	// program is ending and they are gone.
	void TearDown() override { WaitForConsole(); }

	std::string Console()
	{
		WaitForConsole();
		std::lock_guard lock(g_mutex);
		return g_consoleText;
	}

	std::vector<std::pair<std::string, std::string>> Listened()
	{
		std::lock_guard lock(g_mutex);
		return g_listened;
	}
};

std::string Prefix(const std::string& channel, const std::string& shown)
{
	int color = static_cast<int>(ky::HashName(channel, ky::NameCase::FoldAscii) % 214) + 17;
	return fmt::sprintf("\033[38;5;%dm[%20s] \033[0m", color, shown);
}
}

TEST_F(PrintTest, ChannelColumnAndColours)
{
	console::Printf("net", "^2ok^7 done\n");
	EXPECT_EQ(Console(), Prefix("net", "net") + "\033[0m\033[32mok\033[0m done\n");
}

TEST_F(PrintTest, LongChannelNamesAreShortened)
{
	console::Printf("ostra-abcdefghijklmnopqrstu", "x\n");
	console::Printf("exactlytwentycharsxx", "y\n");
	auto text = Console();
	EXPECT_NE(text.find("[o-abcdefghijklmnopqr] "), std::string::npos) << text;
	EXPECT_NE(text.find("[exactlytwentycharsxx] "), std::string::npos) << text;
}

TEST_F(PrintTest, TextWithoutLineBreakContinuesTheLine)
{
	console::Printf("first", "a");
	console::Printf("second", "b\n");
	auto text = Console();
	EXPECT_EQ(text.find("second"), std::string::npos) << text;
	EXPECT_NE(text.find("ab\n"), std::string::npos) << text;
}

TEST_F(PrintTest, CaretWithoutDigitIsKept)
{
	console::Printf("c", "a^b^\n");
	EXPECT_NE(Console().find("a^b^\n"), std::string::npos);
}

TEST_F(PrintTest, NulBytesAreMarked)
{
	std::string withNul("a\0b", 3);
	console::Printf("c", "%s", withNul);
	auto listened = Listened();
	ASSERT_FALSE(listened.empty());
	EXPECT_EQ(listened.back().second, "a^5<\\0>^7b");
}

TEST_F(PrintTest, WarningsAndErrorsAreDecorated)
{
	console::PrintWarning("w", "careful\n\n");
	console::PrintError("e", "broken");
	auto listened = Listened();
	ASSERT_EQ(listened.size(), 2u);
	EXPECT_EQ(listened[0].second, "^3Warning: careful^7\n\n");
	EXPECT_EQ(listened[1].second, "^1Error: broken^7");
}

TEST_F(PrintTest, ChannelFilters)
{
	console::AddChannelFilter("server* net", console::kFilterDrop);
	for (auto channel : {"server-main", "Server", "net", "network"})
	{
		console::Printf(channel, "text\n");
	}
	console::RemoveChannelFilter("server* net", console::kFilterDrop);
	auto listened = Listened();
	ASSERT_EQ(listened.size(), 1u);
	EXPECT_EQ(listened[0].first, "network");
}

TEST_F(PrintTest, NoPrintKeepsTextOffTheConsoleOnly)
{
	console::AddChannelFilter("quiet", console::kFilterNoPrint);
	console::Printf("quiet", "hidden\n");
	console::RemoveChannelFilter("quiet", console::kFilterNoPrint);
	EXPECT_EQ(Console().find("hidden"), std::string::npos);
	ASSERT_EQ(Listened().size(), 1u);
}

TEST_F(PrintTest, DevOnlyFollowsTheDeveloperLevel)
{
	console::AddChannelFilter("dev", console::kFilterDevOnly);
	console::Printf("dev", "at zero\n");
	console::SetDeveloperLevel(-1);
	console::Printf("dev", "at minus one\n");
	console::DPrintf("other", "dprintf at minus one\n");
	console::SetDeveloperLevel(0);
	console::RemoveChannelFilter("dev", console::kFilterDevOnly);

	auto listened = Listened();
	ASSERT_EQ(listened.size(), 1u);
	EXPECT_EQ(listened[0].second, "at minus one\n");
}

TEST_F(PrintTest, FilterTableOrdersByPatternThenAction)
{
	console::AddChannelFilter("same", console::kFilterDrop);
	console::AddChannelFilter("same", console::kFilterNoPrint);
	console::AddChannelFilter("same", console::kFilterNoPrint);
	std::vector<int> actions;
	console::ForEachChannelFilter([&](const std::string& pattern, int action) {
		if (pattern == "same")
		{
			actions.push_back(action);
		}
	});
	console::RemoveChannelFilter("same", console::kFilterDrop);
	console::RemoveChannelFilter("same", console::kFilterNoPrint);
	EXPECT_EQ(actions, (std::vector<int>{console::kFilterNoPrint, console::kFilterDrop}));
}

TEST_F(PrintTest, FilterEventCanVeto)
{
	static bool veto = false;
	static bool connected = [] {
		CoreGetPrintFilterEvent()->Connect([](const std::string& channel, const char*) { return !(veto && channel == "vetoed"); });
		return true;
	}();
	ASSERT_TRUE(connected);
	veto = true;
	console::Printf("vetoed", "gone\n");
	veto = false;
	EXPECT_TRUE(Listened().empty());
}

TEST_F(PrintTest, TraceReachesTheChannelAsPlainText)
{
	CoreTrace("tracer", "func", "file", 12, "traced line\n");
	auto listened = Listened();
	ASSERT_EQ(listened.size(), 1u);
	EXPECT_EQ(listened[0], (std::pair<std::string, std::string>{"tracer", "traced line\n"}));
}

TEST_F(PrintTest, MalformedTraceFormatIsReportedNotFatal)
{
	trace("%d", "text");
	auto listened = Listened();
	ASSERT_EQ(listened.size(), 1u);
	EXPECT_TRUE(listened[0].second.starts_with("fmt::format_error while formatting %d: ")) << listened[0].second;
}

// Init functions add listeners while the libraries load, and loop threads
// that earlier libraries started may print then: a print must neither step
// on the list as it grows nor keep a listener that was added from the next
// line.
TEST(PrintListeners, ListenersAddedWhileAnotherThreadPrintsAllHearTheNextLine)
{
	constexpr int kAdded = 4096;
	// Listeners live as long as the process, so what they count does too.
	static std::array<std::atomic<int>, kAdded> heard{};
	console::AddChannelFilter("busy", console::kFilterNoPrint);

	// Several printers, so that some print is under way whenever the list
	// grows.
	constexpr int kPrinters = 4;
	std::atomic<bool> stop{false};
	std::atomic<int> printing{0};
	std::vector<std::thread> printers;
	for (int i = 0; i < kPrinters; ++i)
	{
		printers.emplace_back([&] {
			printing.fetch_add(1);
			while (!stop.load())
			{
				console::Printf("busy", "line\n");
			}
		});
	}
	while (printing.load() < kPrinters)
	{
		std::this_thread::yield();
	}
	for (int i = 0; i < kAdded; ++i)
	{
		CoreAddPrintListener([i](std::string_view, const char* text) {
			if (std::string_view(text) == "last\n")
			{
				heard[i].fetch_add(1);
			}
		});
	}
	stop = true;
	for (auto& printer : printers)
	{
		printer.join();
	}

	console::Printf("busy", "last\n");
	console::RemoveChannelFilter("busy", console::kFilterNoPrint);
	for (int i = 0; i < kAdded; ++i)
	{
		EXPECT_EQ(heard[i].load(), 1) << "listener " << i;
	}
}
