#pragma once

// What a test's code printed on one channel. Print listeners cannot be
// removed, so one listener per channel records for the whole process and
// each test takes (and so clears) what came while it ran. Any thread may
// print; the mutex guards the record.

#include "console/Console.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace testing_support
{
class ChannelPrints
{
public:
	// Everything printed on the channel since the last call.
	static std::string Take(const std::string& channel)
	{
		auto& record = Record();
		std::lock_guard lock(record.mutex);
		if (record.texts.emplace(channel, std::string()).second)
		{
			CoreAddPrintListener([&record, channel](std::string_view printed, const char* text) {
				if (printed == channel)
				{
					std::lock_guard lock(record.mutex);
					record.texts[channel] += text;
				}
			});
			return {};
		}
		return std::exchange(record.texts[channel], std::string());
	}

private:
	struct State
	{
		std::mutex mutex;
		std::map<std::string, std::string> texts;
	};

	static State& Record()
	{
		static auto* state = new State();
		return *state;
	}
};
}
