/*
 * Answers setting lookups from a constant table and owns the console variables that feed some of
 * the answers. A lookup finds the row by key and kind, then returns the row's own value or calls
 * the member it names. Computed values are worked out afresh on each call, so a changed variable
 * shows at the next lookup.
 */
#include "VoiceSettings.h"

#include "VoiceLog.h"

#include "Error.h"
#include "ServerInstanceBase.h"
#include "console/ConsoleContext.h"

#include <cstdlib>

namespace ky
{
// The columns are key, kind, number, text, and the two computing members. Bool rows keep 0 or 1 in
// the number; a null text with no computing member means the setting has no value.
const VoiceSettings::Row VoiceSettings::kRows[] = {
	{kConfServerPassword, Kind::Text, 0, "", nullptr, nullptr},
	{kConfWelcomeText, Kind::Text, 0, "Welcome to Brantle!", nullptr, nullptr},
	{kConfMaxBandwidth, Kind::Int, 144000, nullptr, nullptr, nullptr},
	{kConfMaxUsers, Kind::Int, 0, nullptr, &VoiceSettings::ComputeMaxUsers, nullptr},
	{kConfDefaultChannel, Kind::Text, 0, "", nullptr, nullptr},
	{kConfAdminPassword, Kind::Text, 0, nullptr, nullptr, &VoiceSettings::ComputeAdminPassword},
	{kConfAllowTextMessages, Kind::Bool, 0, nullptr, nullptr, nullptr},
	{kConfAllowBan, Kind::Bool, 1, nullptr, nullptr, nullptr},
	{kConfBanFile, Kind::Text, 0, nullptr, nullptr, nullptr},
	{kConfKeepBanFile, Kind::Bool, 0, nullptr, nullptr, nullptr},
	{kConfOpusThreshold, Kind::Int, 100, nullptr, nullptr, nullptr},
};

VoiceSettings::VoiceSettings()
{
	auto* context = console::GetDefaultContext();
	m_disableServer = std::make_unique<ConVar<bool>>(context, "mumble_disableServer", ConVar_None, false);
	m_maxClientsPerHost = std::make_unique<ConVar<int>>(context, "mumble_maxClientsPerIP", ConVar_None, 32);
	m_adminPassword = std::make_unique<ConVar<std::string>>(context, "mumble_adminPass", ConVar_None, "");
	// The log reads the level on every line: it is handed over as it changes.
	m_logLevel = std::make_unique<ConVar<int>>(
	    context, "mumble_logLevel", ConVar_None, 0, nullptr,
	    [](internal::ConsoleVariableEntry<int>* entry) { SetCurrentVoiceLogLevel(entry->GetValue()); });
	// The callback reports changes, so the starting value is handed over here.
	SetCurrentVoiceLogLevel(m_logLevel->GetValue());
}

VoiceSettings::~VoiceSettings()
{
	// The log level outlives this object, so it is set below the variable's default of 0 on the
	// way out.
	SetCurrentVoiceLogLevel(-1);
}

int32_t VoiceSettings::ComputeMaxUsers() const
{
	// Loaded once, so the null test and the use see the same pointer.
	auto* instance = m_serverInstance.load();
	if (!instance)
	{
		return MaxVoiceUsersFor(std::nullopt);
	}
	auto context = instance->GetComponent<console::Context>();
	auto entry = context->GetVariableManager()->FindEntryRaw("sv_maxClients");
	if (!entry)
	{
		return MaxVoiceUsersFor(std::nullopt);
	}
	return MaxVoiceUsersFor(entry->GetValueString());
}

std::optional<std::string> VoiceSettings::ComputeAdminPassword() const
{
	return m_adminPassword->GetValue();
}

const VoiceSettings::Row& VoiceSettings::FindRow(int key, Kind kind, const char* lookup) const
{
	for (const auto& row : kRows)
	{
		// The kind must match too: asking GetBool for kConfMaxUsers, an Int row, ends in the abort
		// below.
		if (row.key == key && row.kind == kind)
		{
			return row;
		}
	}
	// The lookup argument is the caller's function name, so the log tells which getter was asked.
	VOICE_LOG_PLAIN("Assertion failed in %s: Line: %d Function: %s", ErrorSourceName(__FILE__), __LINE__, lookup);
	std::abort();
}

bool VoiceSettings::GetBool(int key) const
{
	return FindRow(key, Kind::Bool, __func__).number != 0;
}

int32_t VoiceSettings::GetInt(int key) const
{
	const auto& row = FindRow(key, Kind::Int, __func__);
	// A computing member wins over the stored number, so the 0 in the kConfMaxUsers row is not
	// what callers get.
	return row.computeNumber ? (this->*row.computeNumber)() : row.number;
}

std::optional<std::string> VoiceSettings::GetText(int key) const
{
	const auto& row = FindRow(key, Kind::Text, __func__);
	if (row.computeText)
	{
		return (this->*row.computeText)();
	}
	if (!row.text)
	{
		return std::nullopt;
	}
	return std::string(row.text);
}

int32_t VoiceSettings::MaxVoiceUsersFor(const std::optional<std::string>& maxClientsText)
{
	if (!maxClientsText)
	{
		return 1024;
	}
	int players = std::atoi(maxClientsText->c_str());
	// Compared before doubling, so a huge player limit cannot overflow: 48 gives 96, 1023 gives
	// 2046, and 1024 or more gives 2048.
	return players < 1024 ? players * 2 : 2048;
}
}
