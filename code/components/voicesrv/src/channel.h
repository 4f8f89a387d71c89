#pragma once

// The channel tree, channel membership and the channel listener registry.
// Channels and memberships are used under serverLock only; the listener
// registry has its own reader/writer lock, taken inside its operations.

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct VoiceClient;

struct VoiceChannel
{
	int32_t id = 0;
	std::string name;
	std::optional<std::string> description;
	std::optional<std::string> password;
	VoiceChannel* parent = nullptr;
	bool temporary = false;
	bool noEnter = false;
	bool silent = false;
	int32_t position = 0;
	std::list<VoiceChannel*> subChannels;
	std::list<VoiceClient*> clients;
	std::vector<VoiceChannel*> links;
	int32_t linkCount = 0;
};

struct ChannelJoinTest
{
	bool silent = false;
	bool noEnter = false;
	bool wrongPassword = false;
	bool notFound = false;
};

void InitChannelsFromConfig();
// Drops every channel and listener entry (a fresh start for tests).
void ClearChannels();

const std::list<VoiceChannel*>& ChannelList();
VoiceChannel* DefaultChannel();
VoiceChannel* Chan_fromId(int32_t id);
VoiceChannel* CreateChannel(const std::string& name, const std::optional<std::string>& description);
void AddSubChannel(VoiceChannel* parent, VoiceChannel* channel);

// -1, or the id of the temporary channel the move removed; 0 when the
// client was already there.
int32_t JoinChannel(VoiceChannel* channel, VoiceClient* client);
int32_t JoinChannelById(int32_t id, VoiceClient* client);
ChannelJoinTest TestJoinChannelById(int32_t id, VoiceClient* client);
int32_t LeaveChannel(VoiceClient* client);

void AddChannelListener(VoiceClient* client, VoiceChannel* channel);
void RemoveChannelListener(VoiceClient* client, VoiceChannel* channel);
std::set<int32_t> ListenedChannels(const VoiceClient* client);
std::set<int32_t> ListenersOfChannel(const VoiceChannel* channel);
// The sessions listening to the channel, without a copy: the voice relay
// walks them for every packet. The visit must not change the registry.
void VisitListenersOfChannel(const VoiceChannel* channel, const std::function<void(int32_t session)>& visit);
// The channel itself, then its descendants, depth first.
void CollectChannelSubtree(VoiceChannel* channel, const std::function<void(VoiceChannel*)>& visit);
bool IsListeningToChannel(int32_t session, int32_t channelId);
// The entries of a session or channel that is gone, so that a reused id
// starts with none.
void DropSessionListeners(int32_t session);
void DropChannelListeners(int32_t channelId);
