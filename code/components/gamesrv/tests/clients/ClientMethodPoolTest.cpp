// The /client workers: what a method throws is reported with its text, and
// the worker that ran it goes on with the next task.

#include "clients/ClientMethodPool.h"

#include "console/Console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// What was printed on "gamesrv", from any thread.
struct GamesrvPrints
{
	std::mutex mutex;
	std::vector<std::string> lines;

	static GamesrvPrints& Get()
	{
		static GamesrvPrints* prints = [] {
			auto* made = new GamesrvPrints;
			CoreAddPrintListener([made](std::string_view channel, const char* text) {
				if (channel == "gamesrv")
				{
					std::lock_guard lock(made->mutex);
					made->lines.emplace_back(text);
				}
			});
			return made;
		}();
		return *prints;
	}

	bool Holds(const std::string& text)
	{
		std::lock_guard lock(mutex);
		for (const auto& line : lines)
		{
			if (line.find(text) != std::string::npos)
			{
				return true;
			}
		}
		return false;
	}
};

TEST(ClientMethodPool, WhatATaskThrowsIsReportedAndItsWorkerRunsTheNext)
{
	struct Case
	{
		const char* what;
		ky::ClientMethodPool::Task task;
		std::string reported;
	};
	const Case cases[] = {
		{"an exception", [] { throw std::runtime_error("the form named no player"); },
		 "A /client method failed on its worker: the form named no player"},
		{"something else thrown", [] { throw 7; }, "failed on its worker with something not an exception"},
	};
	GamesrvPrints& prints = GamesrvPrints::Get();
	// One worker: the next task runs on the thread the failure ran on.
	ky::ClientMethodPool pool(1, 4);
	for (const Case& c : cases)
	{
		std::promise<void> next;
		ky::ClientMethodPool::Task failing = c.task;
		ASSERT_TRUE(pool.TryPost(std::move(failing))) << c.what;
		ASSERT_TRUE(pool.TryPost([&next] { next.set_value(); })) << c.what;
		ASSERT_EQ(next.get_future().wait_for(10s), std::future_status::ready) << c.what;
		EXPECT_TRUE(prints.Holds(c.reported)) << c.what;
	}
}
}
