#pragma once

// The voice server's settings: a fixed built-in table read through three
// lookups by key, of which two entries come from the server itself (the
// admin password and the game's player limit), and the process-wide
// variables mumble_disableServer, mumble_maxClientsPerIP, mumble_adminPass
// and mumble_logLevel.
//
// Owner: the component, once per process, made before any voice thread
// runs; the voice server reads it from every voice thread. The variables
// are the console's; the server instance is set by the instance-creating
// thread and read atomically.

#include "console/ConVar.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ky
{
class ServerInstanceBase;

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

class VoiceSettings
{
public:
	// Makes the variables in the process-wide console context.
	VoiceSettings();
	~VoiceSettings();
	VoiceSettings(const VoiceSettings&) = delete;
	VoiceSettings& operator=(const VoiceSettings&) = delete;

	// A key the lookup does not answer is a programming error.
	bool GetBool(int key) const;
	int32_t GetInt(int key) const;
	// Empty optional for a setting without a value (the ban file).
	std::optional<std::string> GetText(int key) const;

	bool DisableServer() const { return m_disableServer->GetValue(); }
	int32_t MaxClientsPerHost() const { return m_maxClientsPerHost->GetValue(); }

	// The instance whose sv_maxClients sets the user limit; null means none.
	void SetServerInstance(ServerInstanceBase* instance) { m_serverInstance.store(instance); }
	ServerInstanceBase* GetServerInstance() const { return m_serverInstance.load(); }

	// 2 x sv_maxClients, at most 2048; 1024 without that variable.
	static int32_t MaxVoiceUsersFor(const std::optional<std::string>& maxClientsText);

	// The names of the variables, as `set` in an instance's context should
	// reach them.
	static constexpr const char* kVariableNames[] = {"mumble_disableServer", "mumble_maxClientsPerIP",
	                                                 "mumble_adminPass", "mumble_logLevel"};

private:
	int32_t ComputeMaxUsers() const;
	std::optional<std::string> ComputeAdminPassword() const;

	enum class Kind
	{
		Bool,
		Int,
		Text,
	};

	// Each row answers one key for one lookup; a row either holds its value
	// or names the member that computes it.
	struct Row
	{
		int key;
		Kind kind;
		int32_t number;
		const char* text;
		int32_t (VoiceSettings::*computeNumber)() const;
		std::optional<std::string> (VoiceSettings::*computeText)() const;
	};
	static const Row kRows[];

	const Row& FindRow(int key, Kind kind, const char* lookup) const;

	std::unique_ptr<ConVar<bool>> m_disableServer;
	std::unique_ptr<ConVar<int>> m_maxClientsPerHost;
	std::unique_ptr<ConVar<std::string>> m_adminPassword;
	std::unique_ptr<ConVar<int>> m_logLevel;
	std::atomic<ServerInstanceBase*> m_serverInstance{nullptr};
};
}
