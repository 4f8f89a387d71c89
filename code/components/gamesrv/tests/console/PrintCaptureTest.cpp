/*
 * Checks that a scoped listener and filter catch only what their own thread prints while they are
 * in scope. Delivered registers one process-wide listener that records messages with their final
 * channel, and the tests compare that record with the text their scoped listeners gathered.
 * Delivered::Get has to run before a test's first print, or the message may go unrecorded.
 */
#include "console/PrintCapture.h"

#include "console/Console.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// The channels on which the print system delivered each message, as every
// listener sees them.
struct Delivered
{
	std::mutex mutex;
	std::vector<std::pair<std::string, std::string>> messages;

	// Registers the listener on the first call only. The object is never deleted, so the pointer
	// the listener holds stays valid until the process ends.
	static Delivered& Get()
	{
		static Delivered* delivered = [] {
			auto* made = new Delivered;
			CoreAddPrintListener([made](std::string_view channel, const char* text) {
				std::lock_guard lock(made->mutex);
				made->messages.emplace_back(std::string(channel), text);
			});
			return made;
		}();
		return *delivered;
	}

	// Returns the first match, so a text printed twice would show only its earlier channel.
	std::string ChannelOf(const std::string& text)
	{
		std::lock_guard lock(mutex);
		for (const auto& [channel, message] : messages)
		{
			if (message == text)
			{
				return channel;
			}
		}
		return "<none>";
	}
};

TEST(PrintCapture, InnerInstallersWinAndPutBackWhatTheyFound)
{
	auto& delivered = Delivered::Get();
	std::string outer, inner;
	{
		ky::ScopedPrintListener outerListener([&outer](std::string_view text) { outer += text; });
		ky::ScopedPrintFilter outerFilter([](std::string& channel, std::string_view) { channel = "rcon/" + channel; });
		console::Printf("capture", "one\n");
		{
			// The inner pair replaces the outer one instead of stacking on it: "two" arrives on
			// forward:7/capture, without rcon/, and outer never gets it.
			ky::ScopedPrintListener innerListener([&inner](std::string_view text) { inner += text; });
			ky::ScopedPrintFilter innerFilter(
			    [](std::string& channel, std::string_view) { channel = "forward:7/" + channel; });
			console::Printf("capture", "two\n");
		}
		console::Printf("capture", "three\n");
	}
	console::Printf("capture", "four\n");

	EXPECT_EQ(outer, "one\nthree\n");
	EXPECT_EQ(inner, "two\n");
	const std::pair<const char*, const char*> channels[] = {
	    {"one\n", "rcon/capture"},
	    {"two\n", "forward:7/capture"},
	    {"three\n", "rcon/capture"},
	    {"four\n", "capture"},
	};
	for (const auto& [text, channel] : channels)
	{
		EXPECT_EQ(delivered.ChannelOf(text), channel) << text;
	}
}

TEST(PrintCapture, OtherThreadsPrintOutsideTheCapture)
{
	auto& delivered = Delivered::Get();
	std::string captured;
	{
		ky::ScopedPrintListener listener([&captured](std::string_view text) { captured += text; });
		ky::ScopedPrintFilter filter([](std::string& channel, std::string_view) { channel = "rcon/" + channel; });
		// Joined at once, so the other thread prints while the capture is still in place.
		std::thread([] { console::Printf("capture", "elsewhere\n"); }).join();
		console::Printf("capture", "here\n");
	}
	EXPECT_EQ(captured, "here\n");
	EXPECT_EQ(delivered.ChannelOf("elsewhere\n"), "capture");
}
}
