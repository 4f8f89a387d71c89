#pragma once

// The entity-state component's settings: one table (name, type, default,
// flags, tracked field) read by one declaring function, and the
// process-wide values the engine and the event handlers read.

#include "console/ConVar.h"
#include "console/ConsoleArgumentType.h"
#include "console/ConsoleContext.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ky
{
enum class TandemState : int32_t
{
	Off = 0,
	Legacy = 1,
	On = 2,
};

// "off", "legacy", "on"; "unk" for any other number.
std::string_view TandemStateText(TandemState state);
// Case-insensitive; "true" reads as on and "false" as off.
std::optional<TandemState> ParseTandemState(std::string_view text);

// The tracked values of the settings. They are written by the console (on
// the thread that sets a variable) and read by the engine's threads as
// plain values, like the game server's own mode flags; the log file name,
// which the log writer reads on its own thread, goes through TandemLog.
struct StateSettings
{
	TandemState tandem = TandemState::Off;
	bool enabled = false;
	bool population = true;
	bool automaticResend = false;
	bool enableInfinity = false;
	bool enableBeyond = false;
	bool experimentalPopulation = false;
	bool experimentalNetGameEventHandler = false;
	bool distanceCulling = true;
	bool distanceCullVehicles = false;
	bool forceMigration = true;
	bool radiusFrequency = true;
	bool workaround763185 = false;
	bool networkedSounds = true;
	bool networkedPhoneExplosions = false;
	bool networkedScriptEntityStates = true;
	int32_t filterRequestControl = 0;
	int32_t filterRequestControlSettleTimer = 30000;
	// The bytes of frame states one client may hold: the heard window of a
	// scope of 63 entities. At 0 or below a client holds its newest alone.
	int32_t frameHistoryBytes = 1048576;
};

extern StateSettings g_stateSettings;

// Tandem mode: `tandem_enabled` or a `tandem` other than off.
bool IsTandemOn();

// Which of the two creation handlers declares a setting.
enum class SettingStage
{
	// The settings set-up, before every other creation handler.
	Early,
	// The engine set-up, after them.
	Engine,
};

// The declared variables of one stage; the variables stay registered while
// the holder lives.
class DeclaredSettings
{
public:
	DeclaredSettings(console::Context* context, SettingStage stage);

	// A declared variable of this stage; null for a name it did not declare.
	template<typename T>
	ConVar<T>* Find(std::string_view name) const
	{
		for (const auto& [declared, variable] : m_variables)
		{
			if (declared == name)
			{
				return static_cast<ConVar<T>*>(variable.get());
			}
		}
		return nullptr;
	}

private:
	std::vector<std::pair<std::string_view, std::shared_ptr<void>>> m_variables;
};
}

template<>
struct ConsoleArgumentType<ky::TandemState>
{
	static std::string Unparse(const ky::TandemState& input) { return std::string(ky::TandemStateText(input)); }

	static bool Parse(const std::string& input, ky::TandemState* out)
	{
		auto state = ky::ParseTandemState(input);
		if (!state)
		{
			return false;
		}
		*out = *state;
		return true;
	}
};
