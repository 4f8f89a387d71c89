#pragma once

#include "EventFragments.h"
#include "EventReassemblyComponent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ky
{
constexpr uint64_t kMaxFragments = 131071;
constexpr int64_t kHoldMs = 250;
constexpr int64_t kCompletedKeepMs = 120000;
// A partial event idle this long is dropped: a sender that stops half-way
// does not hold its bytes for ever.
constexpr int64_t kPartialTimeoutMs = 120000;
// Per source: open partial events and the bytes they have announced.
constexpr size_t kMaxPartialEventsPerSource = 64;
// One event of the largest size at a time.
constexpr uint64_t kMaxPartialBytesPerSource = kMaxFragments * kFragmentBytes;
// How long a target may leave what it was sent unacknowledged before it
// counts against its backlog: well past a round trip and the many sweeps a
// lossy link needs, and past a stall of the loop that handles the
// acknowledgements.
constexpr int64_t kAcknowledgementGraceMs = 10000;

class KY_EXPORT EventReassemblyComponentImpl final : public EventReassemblyComponent
{
public:
	using Clock = std::function<int64_t()>;

	// The clock answers milliseconds; the default is the monotonic clock.
	explicit EventReassemblyComponentImpl(Clock clock = {});

	void AttachToObject(ResourceManager* manager) override;
	void SetSink(EventReassemblySink* sink) override;
	void RegisterTarget(int id) override;
	void UnregisterTarget(int id) override;
	void HandlePacket(int source, std::string_view data) override;
	void TriggerEvent(int target, std::string_view eventName, std::string_view eventPayload,
	                  int bytesPerSecond) override;
	void NetworkTick() override;

private:
	static constexpr int64_t kNever = INT64_MAX;

	// A registered target's standing across all its events.
	struct TargetState
	{
		uint64_t overdueBytes = 0;
		// The latest acknowledgement that was new.
		int64_t lastAcknowledged = INT64_MIN;
	};

	// Targets and their progress live in flat arrays: a tick visits every
	// target of every event, so it walks memory in order.
	struct SendEvent
	{
		// One per target still to be served, in ascending id order; a target
		// that has acknowledged everything leaves the array.
		struct Target
		{
			int id = 0;
			uint32_t cursor = 0;
			// Where the target's acknowledgement bits start in `acknowledged`.
			uint32_t firstWord = 0;
			bool done = false;
			// Counted in the target's overdue bytes.
			bool overdue = false;
			uint32_t acknowledgedCount = 0;
			int64_t lastSend = 0;
			int64_t holdUntil = 0;
			int64_t firstSend = kNever;
			// Set when the first sweep ends.
			int64_t wholeBy = kNever;
			// The entry of `m_targets`, which outlives the target's place here.
			TargetState* state = nullptr;
		};

		uint64_t interval = 0;
		uint32_t fragmentCount = 0;
		std::string data;
		std::vector<Target> targets;
		// One bit per fragment and target, a whole number of words per target.
		std::vector<uint64_t> acknowledged;

		Target* FindTarget(int id);
	};

	struct ReceiveEvent
	{
		int source = 0;
		std::vector<bool> received;
		size_t receivedCount = 0;
		bool complete = false;
		int64_t lastAck = 0;
		// Time of the last fragment that was new.
		int64_t lastFragment = 0;
		std::map<uint32_t, std::string> fragments;
	};

	void SendFragment(int target, uint64_t eventId, uint32_t index, uint32_t count, std::string_view data);
	// Serves one due target of an event; true when it acknowledged everything.
	bool ServeTarget(uint64_t eventId, SendEvent& event, SendEvent::Target& target, int64_t now, int64_t elapsed);
	// Whether the target's part of the event has just fallen overdue.
	static bool FallsOverdue(const SendEvent& event, const SendEvent::Target& target, int64_t now);
	// UnregisterTarget's work, with the lock held.
	void ForgetTarget(int id);
	bool MayOpen(int source, uint32_t count);
	void HandleReceivedPacket(int source, const std::shared_ptr<ReceiveEvent>& event);

	Clock m_clock;
	// Guards every member below and every record they hold.
	std::shared_mutex m_lock;
	std::unordered_map<uint64_t, std::shared_ptr<SendEvent>> m_sendEvents;
	std::map<std::pair<int, uint64_t>, std::shared_ptr<ReceiveEvent>> m_receiveEvents;
	std::map<int, TargetState> m_targets;
	// Not owned.
	ResourceManager* m_manager = nullptr;
	EventReassemblySink* m_sink = nullptr;
	// Every fragment packet is built here before it goes to the sink.
	std::array<uint8_t, kFragmentPacketBytes> m_packet{};
	uint64_t m_nextEventId = 0;
	int64_t m_lastTick = 0;
};

}
