// The /client workers: what a method throws is reported with its text, and
// the worker that ran it goes on with the next task.

#include "clients/ClientMethodPool.h"

#include "ChannelPrints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

namespace
{
using namespace std::chrono_literals;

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
	testing_support::ChannelPrints::Take("gamesrv");
	// One worker: the next task runs on the thread the failure ran on.
	ky::ClientMethodPool pool(1, 4);
	for (const Case& c : cases)
	{
		std::promise<void> next;
		ky::ClientMethodPool::Task failing = c.task;
		ASSERT_TRUE(pool.TryPost(std::move(failing))) << c.what;
		ASSERT_TRUE(pool.TryPost([&next] { next.set_value(); })) << c.what;
		ASSERT_EQ(next.get_future().wait_for(10s), std::future_status::ready) << c.what;
		EXPECT_NE(testing_support::ChannelPrints::Take("gamesrv").find(c.reported), std::string::npos) << c.what;
	}
}
}
