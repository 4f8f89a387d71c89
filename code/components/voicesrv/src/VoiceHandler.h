#pragma once

// The protocol state machine: every message a client's stream yields comes
// here, under the voice server's state lock, and is released here. A client
// that has not authenticated may only send Version and Authenticate.

#include "VoiceMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ky
{
class CodecChoice;
class VoiceBans;
class VoiceChannels;
class VoiceClients;
class VoiceKeySource;
class VoiceRelay;
class VoiceSettings;
struct VoiceClient;

// Every refusal a client can get, as a PermissionDenied of type Text.
enum class Refusal
{
	PermissionDenied,
	NotSupported,
	OnlyTemporaryChannels,
	ChannelNameTooLong,
	DescriptionTooLong,
	ChannelExists,
	ParentIsTemporary,
	WrongChannelPassword,
	TooManyTokens,
	TooLongToken,
};

const char* RefusalText(Refusal refusal);
void SendPermissionDenied(VoiceClient* client, Refusal refusal);
void SendReject(VoiceClient* client, const std::string& reason, int type);

// Permissions a PermissionQuery answer carries.
constexpr unsigned kUserPermissions = 0xf0e & ~0x200u;
constexpr unsigned kAdminPermissions = 0x30f3e & ~0x200u;

class VoiceHandler
{
public:
	VoiceHandler(VoiceClients& clients, VoiceChannels& channels, VoiceBans& bans, CodecChoice& codecs,
	             VoiceRelay& relay, const VoiceSettings& settings, VoiceKeySource& keys);

	// Takes the message.
	void Handle(VoiceClient* client, VoiceMessage* message);

private:
	struct DispatchRow
	{
		int32_t type;
		void (VoiceHandler::*handle)(VoiceClient*, VoiceMessage*);
		// Counts as a user action for the idle time.
		bool restartsIdle;
	};
	static const DispatchRow kDispatch[];
	static const DispatchRow* FindDispatch(int32_t type);

	// The first admission check that fails: (type, reason), or nothing.
	std::optional<std::pair<int, std::string>> AdmissionRefusal(VoiceClient* client, const std::string& name);
	void AdmitClient(VoiceClient* client, const MumbleProto::Authenticate& auth);
	void SendChannelTree(VoiceClient* client);
	void SendUserStates(VoiceClient* client);

	void HandleVersion(VoiceClient* client, VoiceMessage* message);
	void HandleAuthenticate(VoiceClient* client, VoiceMessage* message);
	void HandlePing(VoiceClient* client, VoiceMessage* message);
	void HandleCryptSetup(VoiceClient* client, VoiceMessage* message);
	void HandleUserState(VoiceClient* client, VoiceMessage* message);
	void HandleChannelState(VoiceClient* client, VoiceMessage* message);
	void HandleUserRemove(VoiceClient* client, VoiceMessage* message);
	void HandleBanList(VoiceClient* client, VoiceMessage* message);
	void HandlePermissionQuery(VoiceClient* client, VoiceMessage* message);
	void HandleUserStats(VoiceClient* client, VoiceMessage* message);
	void HandleUdpTunnel(VoiceClient* client, VoiceMessage* message);
	void HandleVoiceTarget(VoiceClient* client, VoiceMessage* message);
	void RefuseAsUnsupported(VoiceClient* client, VoiceMessage* message);
	void Ignore(VoiceClient* client, VoiceMessage* message);

	VoiceClients& m_clients;
	VoiceChannels& m_channels;
	VoiceBans& m_bans;
	CodecChoice& m_codecs;
	VoiceRelay& m_relay;
	const VoiceSettings& m_settings;
	VoiceKeySource& m_keys;
	// Set the first time a client authenticates without any CELT version;
	// never cleared.
	bool m_clientWithoutCelt = false;
};
}
