#pragma once

// Helpers shared by the console and access-control tests: a print capture
// and a fresh console context run as the operator console.

#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace console_test
{
// Listeners cannot be removed, so one is installed for the process and
// records only while a capture is alive. The mutex guards the record: any
// thread may print.
struct CaptureState
{
	std::mutex mutex;
	bool active = false;
	std::vector<std::pair<std::string, std::string>> texts;
};

inline CaptureState& Capture()
{
	static CaptureState* state = [] {
		auto* created = new CaptureState();
		CoreAddPrintListener([created](std::string_view channel, const char* text) {
			std::lock_guard lock(created->mutex);
			if (created->active)
			{
				created->texts.emplace_back(std::string(channel), text);
			}
		});
		return created;
	}();
	return *state;
}

class PrintCapture
{
public:
	PrintCapture()
	{
		auto& state = Capture();
		std::lock_guard lock(state.mutex);
		state.texts.clear();
		state.active = true;
	}

	~PrintCapture()
	{
		auto& state = Capture();
		std::lock_guard lock(state.mutex);
		state.active = false;
	}

	// Everything printed so far, on one channel or (empty) on all.
	std::string Text(const std::string& channel = {}) const
	{
		auto& state = Capture();
		std::lock_guard lock(state.mutex);
		std::string joined;
		for (const auto& [printedChannel, text] : state.texts)
		{
			if (channel.empty() || printedChannel == channel)
			{
				joined += text;
			}
		}
		return joined;
	}

	void Clear()
	{
		auto& state = Capture();
		std::lock_guard lock(state.mutex);
		state.texts.clear();
	}
};

// A context of its own whose commands run as `system.console`.
class ConsoleTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		console::CreateContext(nullptr, &context);
		operatorScope.emplace(se::Principal{"system.console"});
	}

	void TearDown() override { operatorScope.reset(); }

	void Run(const std::string& text)
	{
		context->AddToBuffer(text + "\n");
		context->ExecuteBuffer();
	}

	fwRefContainer<console::Context> context;
	std::optional<se::ScopedPrincipal> operatorScope;
	PrintCapture output;
};
}
