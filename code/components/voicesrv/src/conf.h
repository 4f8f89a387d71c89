#pragma once

// The voice server's settings: a fixed built-in table read through three
// lookups by key. Two entries come from the server itself: the admin
// password convar and the game's player limit.

#include <cstdint>
#include <optional>
#include <string>

namespace ky
{
class ServerInstanceBase;
}

enum VoiceSetting : int
{
	kConfServerPassword = 2,
	kConfWelcomeText = 8,
	kConfMaxBandwidth = 9,
	kConfMaxUsers = 10,
	kConfDefaultChannel = 11,
	kConfAdminPassword = 15,
	kConfAllowTextMessages = 17,
	kConfAllowBan = 18,
	kConfBanFile = 19,
	kConfKeepBanFile = 20,
	kConfOpusThreshold = 21,
};

bool getBoolConf(int key);
int32_t getIntConf(int key);
// Empty optional for a setting without a value (the ban file).
std::optional<std::string> getStrConf(int key);

// Creates mumble_adminPass and mumble_logLevel in the process-wide variables.
void CreateSettingsConVars();

// The instance whose sv_maxClients sets the user limit; null means none.
void SetSettingsServerInstance(ky::ServerInstanceBase* instance);
// The instance given at creation; null before.
ky::ServerInstanceBase* SettingsServerInstance();

// 2 x sv_maxClients, at most 2048; 1024 without that variable.
int32_t MaxVoiceUsersFor(const std::optional<std::string>& maxClientsText);

// The current mumble_logLevel; -1 before the convar exists.
int32_t CurrentLogLevel();
