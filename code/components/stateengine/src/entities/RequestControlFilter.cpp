/*
 * A request passes the fixed checks first, then the table row its mode selects, and the first
 * refusal that applies decides the verdict. ModeWarns reads the same table, so verdict and warning
 * follow one row. The throttle keeps its own time for each message form and knows nothing of the
 * verdict.
 */
#include "stateengine/src/entities/RequestControlFilter.h"

namespace ky
{
namespace
{
struct ControlRule
{
	int32_t mode;
	// Refuses a vehicle with a player aboard...
	bool refusesPlayerControlled;
	// ...only when it is also settled.
	bool needsSettledToo;
	// Refuses any settled entity.
	bool refusesSettled;
	bool refusesAll;
	bool warns;
};

constexpr ControlRule kRules[] = {
	{1, true, true, false, false, false},
	{2, true, false, false, false, false},
	{3, true, false, true, false, false},
	{4, false, false, false, true, false},
	{-1, true, false, false, false, true},
};

// Any other value, 0 included when it was set after the request arrived.
constexpr ControlRule kDefaultRule = {0, true, false, false, false, false};

// An unlisted mode such as 7 gets the default row, which refuses just what mode 2 does.
const ControlRule& RuleOf(int32_t mode)
{
	for (const ControlRule& rule : kRules)
	{
		if (rule.mode == mode)
		{
			return rule;
		}
	}
	return kDefaultRule;
}

ControlVerdict Refuse(const char* reason)
{
	return {false, reason};
}
}

const char* const kControlRequestWarning =
    "A client (slotID %d) tried to use NetworkRequestControlOfEntity (entity network ID %d), but it was rejected "
    "(%s).\nNetworkRequestControlOfEntity is deprecated, and should not be used because of potential abuse by "
    "cheaters. To disable this check, set \"sv_filterRequestControl\" \"0\".\n"
    "See docs/scripting.md#requests-for-control for more information.\n";

ControlVerdict JudgeControlRequest(int32_t mode, const ControlRequestFacts& facts)
{
	if (!facts.exists)
	{
		return Refuse("Entity doesn't exist");
	}
	if (facts.isPlayer)
	{
		return Refuse("Entity is a player");
	}
	if (!facts.sameBucket)
	{
		return Refuse("Entity is in a different routing bucket");
	}
	// The flag skips strict lockdown and the mode's rule, but not the three checks above, so their
	// order matters.
	if (facts.ignoresFilter)
	{
		return {true, nullptr};
	}
	if (facts.strictLockdown)
	{
		return Refuse("Strict entity lockdown is active");
	}
	const ControlRule& rule = RuleOf(mode);
	if (rule.refusesAll)
	{
		// No reason is given here; the one row that refuses all has warns off, which keeps a null
		// from the warning's %s.
		return Refuse(nullptr);
	}
	// An unsettled vehicle with a player aboard passes under mode 1 but is refused under mode 3.
	if (rule.refusesPlayerControlled && facts.controlledByPlayer && (!rule.needsSettledToo || facts.settled))
	{
		return Refuse(rule.needsSettledToo ? "Entity is controlled by a player and has been settled"
		                                   : "Entity is controlled by a player");
	}
	if (rule.refusesSettled && facts.settled)
	{
		return Refuse("Entity has been settled");
	}
	return {true, nullptr};
}

bool ModeWarns(int32_t mode)
{
	return RuleOf(mode).warns;
}

bool ControlWarningThrottle::Take(ControlRequestForm form, int64_t nowMs)
{
	int64_t& last = m_last[int(form)];
	// A refused call leaves the stored time alone, so steady rejections cannot postpone the next
	// warning.
	if (nowMs - last <= kIntervalMs)
	{
		return false;
	}
	last = nowMs;
	return true;
}
}
