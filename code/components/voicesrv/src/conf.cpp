// The built-in settings table. Each row answers one key for one lookup;
// a row either holds its value or names the function that computes it.

#include "conf.h"

#include "log.h"

#include "ServerInstanceBase.h"
#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <atomic>
#include <cstdlib>
#include <span>

namespace
{
enum class SettingKind
{
	Bool,
	Int,
	Text,
};

struct SettingRow
{
	int key;
	SettingKind kind;
	int32_t number;
	const char* text;
	// Computes the value when set: a number for Int rows, text for Text rows.
	int32_t (*computeNumber)();
	std::optional<std::string> (*computeText)();
};

// Process-wide, created once at component initialisation and never freed;
// read from every voice thread.
ConVar<std::string>* g_adminPass = nullptr;
ConVar<int>* g_logLevel = nullptr;

// Written by the instance-creating thread before any voice thread runs.
std::atomic<ky::ServerInstanceBase*> g_serverInstance{nullptr};

int32_t ComputeMaxUsers()
{
	auto* instance = g_serverInstance.load();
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

std::optional<std::string> ComputeAdminPassword()
{
	return g_adminPass ? g_adminPass->GetValue() : std::string();
}

constexpr SettingRow kSettings[] = {
	{kConfServerPassword, SettingKind::Text, 0, "", nullptr, nullptr},
	{kConfWelcomeText, SettingKind::Text, 0, "Welcome to Brantle!", nullptr, nullptr},
	{kConfMaxBandwidth, SettingKind::Int, 144000, nullptr, nullptr, nullptr},
	{kConfMaxUsers, SettingKind::Int, 0, nullptr, &ComputeMaxUsers, nullptr},
	{kConfDefaultChannel, SettingKind::Text, 0, "", nullptr, nullptr},
	{kConfAdminPassword, SettingKind::Text, 0, nullptr, nullptr, &ComputeAdminPassword},
	{kConfAllowTextMessages, SettingKind::Bool, 0, nullptr, nullptr, nullptr},
	{kConfAllowBan, SettingKind::Bool, 1, nullptr, nullptr, nullptr},
	{kConfBanFile, SettingKind::Text, 0, nullptr, nullptr, nullptr},
	{kConfKeepBanFile, SettingKind::Bool, 0, nullptr, nullptr, nullptr},
	{kConfOpusThreshold, SettingKind::Int, 100, nullptr, nullptr, nullptr},
};

// A key the lookup does not answer is a programming error.
const SettingRow& FindSetting(int key, SettingKind kind, const char* lookup)
{
	for (const auto& row : kSettings)
	{
		if (row.key == key && row.kind == kind)
		{
			return row;
		}
	}
	logthis("Assertion failed in %s: Line: %d Function: %s", ErrorSourceName(__FILE__), __LINE__, lookup);
	std::abort();
}
}

bool getBoolConf(int key)
{
	return FindSetting(key, SettingKind::Bool, __func__).number != 0;
}

int32_t getIntConf(int key)
{
	const auto& row = FindSetting(key, SettingKind::Int, __func__);
	return row.computeNumber ? row.computeNumber() : row.number;
}

std::optional<std::string> getStrConf(int key)
{
	const auto& row = FindSetting(key, SettingKind::Text, __func__);
	if (row.computeText)
	{
		return row.computeText();
	}
	if (!row.text)
	{
		return std::nullopt;
	}
	return std::string(row.text);
}

int32_t MaxVoiceUsersFor(const std::optional<std::string>& maxClientsText)
{
	if (!maxClientsText)
	{
		return 1024;
	}
	int players = std::atoi(maxClientsText->c_str());
	return players < 1024 ? players * 2 : 2048;
}

void CreateSettingsConVars()
{
	auto* context = console::GetDefaultContext();
	g_adminPass = new ConVar<std::string>(context, "mumble_adminPass", ConVar_None, "");
	g_logLevel = new ConVar<int>(context, "mumble_logLevel", ConVar_None, 0);
}

void SetSettingsServerInstance(ky::ServerInstanceBase* instance)
{
	g_serverInstance.store(instance);
}

ky::ServerInstanceBase* SettingsServerInstance()
{
	return g_serverInstance.load();
}

int32_t CurrentLogLevel()
{
	return g_logLevel ? g_logLevel->GetValue() : -1;
}
