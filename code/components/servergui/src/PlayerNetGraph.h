#pragma once

// One player's traffic graph: bytes received and sent per sample interval
// over the last 150 intervals, and for the last interval a breakdown by the
// game channel's tracked message types.
//
// Threads: the metrics callbacks (network thread, every sending thread) only
// add to the atomic totals and counters, under the player list's row lock
// held shared; sampling and drawing run on the GUI thread, which alone
// touches the rate, the series, the lines and the header flags. Sampling
// takes and resets each counter in one exchange, so no addition is lost.

#include "NameHash.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ky
{
struct TrackedMessage
{
	uint32_t hash;
	std::string_view name;
};

#define KY_TRACKED_MESSAGE(name) TrackedMessage{HashName(name, NameCase::AsWritten), name}
inline constexpr std::array<TrackedMessage, 32> kTrackedMessages = {
    KY_TRACKED_MESSAGE("msgArrayUpdate"),    KY_TRACKED_MESSAGE("msgCloneAcks"),
    KY_TRACKED_MESSAGE("msgCloneRemove"),    KY_TRACKED_MESSAGE("msgConVars"),
    KY_TRACKED_MESSAGE("msgConfirm"),        KY_TRACKED_MESSAGE("msgEnd"),
    KY_TRACKED_MESSAGE("msgEntityCreate"),   KY_TRACKED_MESSAGE("msgFrame"),
    KY_TRACKED_MESSAGE("msgHeHost"),         KY_TRACKED_MESSAGE("msgIHost"),
    KY_TRACKED_MESSAGE("msgIQuit"),          KY_TRACKED_MESSAGE("msgNetEvent"),
    KY_TRACKED_MESSAGE("msgNetGameEvent"),   KY_TRACKED_MESSAGE("msgObjectIds"),
    KY_TRACKED_MESSAGE("msgPackedAcks"),     KY_TRACKED_MESSAGE("msgPackedClones"),
    KY_TRACKED_MESSAGE("msgPaymentRequest"), KY_TRACKED_MESSAGE("msgRequestObjectIds"),
    KY_TRACKED_MESSAGE("msgResStart"),       KY_TRACKED_MESSAGE("msgResStop"),
    KY_TRACKED_MESSAGE("msgRoute"),          KY_TRACKED_MESSAGE("msgRpcEntityCreation"),
    KY_TRACKED_MESSAGE("msgRpcNative"),      KY_TRACKED_MESSAGE("msgServerCommand"),
    KY_TRACKED_MESSAGE("msgServerEvent"),    KY_TRACKED_MESSAGE("msgStateBag"),
    KY_TRACKED_MESSAGE("msgTimeSync"),       KY_TRACKED_MESSAGE("msgTimeSyncReq"),
    KY_TRACKED_MESSAGE("msgWorldGrid"),      KY_TRACKED_MESSAGE("msgWorldGrid3"),
    KY_TRACKED_MESSAGE("gameStateAck"),      KY_TRACKED_MESSAGE("gameStateNAck"),
};
#undef KY_TRACKED_MESSAGE

struct UpdateRate
{
	const char* label;
	int64_t intervalMs;
};

inline constexpr std::array<UpdateRate, 5> kUpdateRates = {{
    {"2 Seconds", 2000},
    {"1 Second", 1000},
    {"1/2 Second", 500},
    {"1/4 Second", 250},
    {"1/8 Second", 125},
}};

inline constexpr size_t kGraphSamples = 150;

enum class Direction
{
	Incoming,
	Outgoing,
};

class PlayerNetGraph
{
public:
	explicit PlayerNetGraph(int64_t nowMs) : m_lastSample(nowMs) {}

	// Any thread: one packet, its leading four bytes naming its type.
	void Count(Direction direction, std::span<const uint8_t> packet);

	// GUI thread: a new sample when the interval has passed since the last.
	void Sample(int64_t nowMs);

	// GUI thread: the graph window titled with the GUID text.
	void DrawWindow(const std::string& title, const std::string& displayName, bool* open);

	const std::deque<float>& GetSeries(Direction direction) const
	{
		return direction == Direction::Incoming ? m_seriesIn : m_seriesOut;
	}
	const std::vector<std::string>& GetLines(Direction direction) const
	{
		return direction == Direction::Incoming ? m_linesIn : m_linesOut;
	}
	void SetRateIndex(int index) { m_rateIndex = index; }

private:
	static size_t CounterBase(Direction direction) { return direction == Direction::Incoming ? 0 : 32; }

	int m_rateIndex = 1;
	int64_t m_lastSample;
	bool m_showIncoming = true;
	bool m_showOutgoing = true;
	std::atomic<uint32_t> m_bytesOut{0};
	std::atomic<uint32_t> m_bytesIn{0};
	// 0 to 31 received, 32 to 63 sent, by table index; wrap at 65536.
	std::array<std::atomic<uint16_t>, 64> m_counts{};
	std::array<std::atomic<uint16_t>, 64> m_sizes{};
	std::deque<float> m_seriesOut;
	std::deque<float> m_seriesIn;
	std::vector<std::string> m_linesIn;
	std::vector<std::string> m_linesOut;
};

// Two series of kGraphSamples values in one frame, with a tooltip of the
// values under the mouse.
void DrawMultiSeriesPlot(const char* label, const std::array<const std::deque<float>*, 2>& series,
                         const std::array<const char*, 2>& names, const std::array<uint32_t, 2>& colours,
                         float width, float height);
}
