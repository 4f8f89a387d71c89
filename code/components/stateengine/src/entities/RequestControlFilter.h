#pragma once

// The request-control filter: a client asking for control of an entity
// another client owns is judged by the rule sv_filterRequestControl names.
// Every rule refuses entities that do not exist, players, entities of
// another routing bucket and requests under strict lockdown; by mode they
// also refuse vehicles with a player aboard, settled entities, or all.

#include <cstdint>

namespace ky
{
// What the rules read of the request and its entity.
struct ControlRequestFacts
{
	bool exists = false;
	bool isPlayer = false;
	bool sameBucket = false;
	// The entity's ignore-request-control-filter flag
	// (SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER).
	bool ignoresFilter = false;
	bool strictLockdown = false;
	bool controlledByPlayer = false;
	bool settled = false;
};

struct ControlVerdict
{
	bool accept = false;
	// Null when the rule gives no reason.
	const char* reason = nullptr;
};

ControlVerdict JudgeControlRequest(int32_t mode, const ControlRequestFacts& facts);

// Whether a rejection under this mode prints the warning.
bool ModeWarns(int32_t mode);

// The warning about a rejected request, at most once per 120 s for each
// message form (msgNetGameEvent, msgNetGameEventV2). svMain only.
enum class ControlRequestForm
{
	Event = 0,
	EventV2 = 1,
};

class ControlWarningThrottle
{
public:
	static constexpr int64_t kIntervalMs = 120000;

	// True (and the time taken) when the form's last warning is more than
	// the interval before now.
	bool Take(ControlRequestForm form, int64_t nowMs);

private:
	int64_t m_last[2] = {-kIntervalMs, -kIntervalMs};
};

// The three lines of the warning, with the docs page about this check.
extern const char* const kControlRequestWarning;
}
