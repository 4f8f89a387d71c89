/*
 * Declares the component's settings as console variables and translates tandem states to and from
 * text. Each DeclaredSettings walks one table, creates the variables of its own stage and keeps
 * them by name, so the two stages can be declared at different times from the same rows. A row
 * with a field ties its variable to that field of g_stateSettings, which other code reads
 * directly; the log file name goes to TandemLog through a callback instead. The text functions
 * share a second table, whose alias rows are accepted when parsing but not given out.
 */
#include "stateengine/src/core/StateSettings.h"

#include "stateengine/src/core/TandemLog.h"

#include <array>
#include <strings.h>
#include <variant>

namespace ky
{
StateSettings g_stateSettings;

bool IsTandemOn()
{
	// Either setting alone is enough: with tandem_enabled false and tandem at legacy this is still
	// true.
	return g_stateSettings.enabled || g_stateSettings.tandem != TandemState::Off;
}

namespace
{
struct TandemText
{
	std::string_view text;
	TandemState state;
	// Read, never written.
	bool alias;
};

constexpr std::array kTandemTexts{
	TandemText{"off", TandemState::Off, false},
	TandemText{"legacy", TandemState::Legacy, false},
	TandemText{"on", TandemState::On, false},
	TandemText{"true", TandemState::On, true},
	TandemText{"false", TandemState::Off, true},
};

constexpr int kServerInfo = ConVar_ServerInfo;
constexpr int kReadOnly = ConVar_ReadOnly;

using Field = std::variant<TandemState StateSettings::*, bool StateSettings::*, int32_t StateSettings::*,
                           std::monostate>;

// The pointer to member says which field a variable tracks and, through its type, which ConVar
// type to create. A field of a new type needs its own alternative in Field.
struct SettingRow
{
	std::string_view name;
	SettingStage stage;
	int flags;
	// The tracked field; the log file name (monostate) is a string setting
	// that TandemLog follows.
	Field field;
};

// Defaults are the fields' initial values in StateSettings.
constexpr SettingRow kSettings[] = {
	{"sv_enableNetworkedSounds", SettingStage::Early, 0, &StateSettings::networkedSounds},
	{"sv_enableNetworkedPhoneExplosions", SettingStage::Early, 0, &StateSettings::networkedPhoneExplosions},
	{"sv_enableNetworkedScriptEntityStates", SettingStage::Early, 0, &StateSettings::networkedScriptEntityStates},
	{"sv_filterRequestControl", SettingStage::Early, 0, &StateSettings::filterRequestControl},
	{"sv_filterRequestControlSettleTimer", SettingStage::Early, 0, &StateSettings::filterRequestControlSettleTimer},
	{"tandem", SettingStage::Early, kReadOnly, &StateSettings::tandem},
	{"tandem_population", SettingStage::Early, kReadOnly, &StateSettings::population},
	{"tandem_automaticResend", SettingStage::Early, 0, &StateSettings::automaticResend},
	{"tandem_enableInfinity", SettingStage::Early, kReadOnly, &StateSettings::enableInfinity},
	{"tandem_enableBeyond", SettingStage::Early, kReadOnly, &StateSettings::enableBeyond},
	{"sv_experimentalTandemPopulation", SettingStage::Early, 0, &StateSettings::experimentalPopulation},
	{"sv_experimentalNetGameEventHandler", SettingStage::Early, 0, &StateSettings::experimentalNetGameEventHandler},
	{"tandem_enabled", SettingStage::Engine, kServerInfo, &StateSettings::enabled},
	{"tandem_distanceCulling", SettingStage::Engine, 0, &StateSettings::distanceCulling},
	{"tandem_distanceCullVehicles", SettingStage::Engine, 0, &StateSettings::distanceCullVehicles},
	{"tandem_forceMigration", SettingStage::Engine, 0, &StateSettings::forceMigration},
	{"tandem_radiusFrequency", SettingStage::Engine, 0, &StateSettings::radiusFrequency},
	{"tandem_frameHistoryBytes", SettingStage::Engine, 0, &StateSettings::frameHistoryBytes},
	{"tandem_logFile", SettingStage::Engine, 0, std::monostate{}},
	{"tandem_workaround763185", SettingStage::Engine, 0, &StateSettings::workaround763185},
};

bool EqualsIgnoringCase(std::string_view left, std::string_view right)
{
	// The sizes must match first: strncasecmp looks at left.size() characters only, so "on" would
	// otherwise equal "only".
	return left.size() == right.size() && strncasecmp(left.data(), right.data(), left.size()) == 0;
}

void FollowLogFile(internal::ConsoleVariableEntry<std::string>* entry)
{
	SetTandemLogFile(entry->GetValue());
}
}

std::string_view TandemStateText(TandemState state)
{
	for (const TandemText& row : kTandemTexts)
	{
		// Skipping aliases keeps the answer independent of the row order: On gives "on" even if
		// "true" stood before it.
		if (row.state == state && !row.alias)
		{
			return row.text;
		}
	}
	return "unk";
}

std::optional<TandemState> ParseTandemState(std::string_view text)
{
	for (const TandemText& row : kTandemTexts)
	{
		// Aliases count here, so "TRUE" gives On. Text that matches no row, empty text included,
		// ends as nullopt, which a caller can tell from Off.
		if (EqualsIgnoringCase(row.text, text))
		{
			return row.state;
		}
	}
	return std::nullopt;
}

DeclaredSettings::DeclaredSettings(console::Context* context, SettingStage stage)
{
	// A fresh object supplies the defaults, because g_stateSettings may already hold changed
	// values when a stage is declared.
	static const StateSettings defaults;
	for (const SettingRow& row : kSettings)
	{
		if (row.stage != stage)
		{
			continue;
		}
		// std::visit needs one return type for all alternatives, hence the shared_ptr<void>. It
		// keeps the deleter made with the ConVar, so the right destructor still runs.
		std::shared_ptr<void> variable = std::visit(
		    [&](auto field) -> std::shared_ptr<void> {
			    if constexpr (std::is_same_v<decltype(field), std::monostate>)
			    {
				    auto logFile = std::make_shared<ConVar<std::string>>(context, std::string(row.name), row.flags,
				                                                        std::string(), nullptr, &FollowLogFile);
				    // Passes on the value the variable starts with, without waiting for a change;
				    // an empty name leaves logging off.
				    SetTandemLogFile(logFile->GetValue());
				    return logFile;
			    }
			    else
			    {
				    using T = std::remove_reference_t<decltype(g_stateSettings.*field)>;
				    // The same member pointer picks the default and the address to track: for
				    // tandem_frameHistoryBytes, T is int32_t and the default 1048576.
				    return std::make_shared<ConVar<T>>(context, std::string(row.name), row.flags, defaults.*field,
				                                       &(g_stateSettings.*field));
			    }
		    },
		    row.field);
		// The view stays valid because the names are string literals. Find casts the pointer back
		// unchecked, so its caller must name the T created here.
		m_variables.emplace_back(row.name, std::move(variable));
	}
}
}
