#pragma once

// The two ends of an event reassembly test: a stepped clock both share, and
// a component whose sink keeps what it is given instead of delivering it.

#include "EventReassemblyImpl.h"
#include "ResourceManager.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ky::test
{
struct SteppedClock
{
	int64_t now = 1000;
	EventReassemblyComponentImpl::Clock Get()
	{
		return [this] { return now; };
	}
};

// Packets are kept, not delivered from inside the call: the sink runs under
// the component's lock.
struct CapturingSink : EventReassemblySink
{
	void SendPacket(int target, std::string_view data) override { packets.emplace_back(target, std::string(data)); }
	bool LimitEvent(int source) override
	{
		limited.push_back(source);
		return limit;
	}
	uint64_t TargetBacklogBytes() override { return backlogBytes; }
	void OnTargetBacklogFull(int target, uint64_t waitingBytes) override { full.emplace_back(target, waitingBytes); }

	std::deque<std::pair<int, std::string>> packets;
	std::vector<int> limited;
	bool limit = false;
	uint64_t backlogBytes = kDefaultTargetBacklogBytes;
	std::vector<std::pair<int, uint64_t>> full;
};

// One side of a test: a component on the shared clock with its sink.
struct Side
{
	explicit Side(SteppedClock& clock, ResourceManager* manager = nullptr) : component(clock.Get())
	{
		component.AddRef();
		component.SetSink(&sink);
		if (manager)
		{
			component.AttachToObject(manager);
		}
	}

	CapturingSink sink;
	EventReassemblyComponentImpl component;
};
}
