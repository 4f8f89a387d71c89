#pragma once

// The protocol state machine: every message a client's stream yields comes
// here, under serverLock, and is released here. A client that has not
// authenticated may only send Version and Authenticate.

#include <string>

struct VoiceClient;
struct MumbleMessage;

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

void HandleClientMessage(VoiceClient* client, MumbleMessage* message);
void SendPermissionDenied(VoiceClient* client, Refusal refusal);
void SendReject(VoiceClient* client, const std::string& reason, int type);

// Permissions a PermissionQuery answer carries.
constexpr unsigned kUserPermissions = 0xf0e & ~0x200u;
constexpr unsigned kAdminPermissions = 0x30f3e & ~0x200u;
