#pragma once

// The channel tree and channel membership, with the listener registry of
// its channels. Channels and memberships are used under the voice server's
// state lock only; the listener registry has a lock of its own.

#include "ChannelListeners.h"

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace ky
{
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

class VoiceChannels
{
public:
	VoiceChannels() = default;
	~VoiceChannels();
	VoiceChannels(const VoiceChannels&) = delete;
	VoiceChannels& operator=(const VoiceChannels&) = delete;

	// The built-in tree; the default channel is the one of that name, else
	// the root.
	void Build(const std::string& defaultName);

	// In creation order, the root first.
	const std::list<VoiceChannel*>& List() const { return m_channels; }
	VoiceChannel* Default() const { return m_default; }
	VoiceChannel* Find(int32_t id);
	// A channel of the smallest free id, not yet in the tree.
	VoiceChannel* Create(const std::string& name, const std::optional<std::string>& description);
	void AddSub(VoiceChannel* parent, VoiceChannel* channel);

	// -1, or the id of the temporary channel the move removed; 0 when the
	// client was already there.
	int32_t Join(VoiceChannel* channel, VoiceClient* client);
	int32_t JoinById(int32_t id, VoiceClient* client);
	ChannelJoinTest TestJoinById(int32_t id, const VoiceClient* client);
	int32_t Leave(VoiceClient* client);

	// The channel itself, then its descendants, depth first.
	static void VisitSubtree(VoiceChannel* channel, const std::function<void(VoiceChannel*)>& visit);

	ChannelListeners& Listeners() { return m_listeners; }

private:
	void Remove(VoiceChannel* channel);
	int32_t TakeOut(VoiceClient* client);
	VoiceChannel* FindQuietly(int32_t id);

	std::list<VoiceChannel*> m_channels;
	VoiceChannel* m_default = nullptr;
	ChannelListeners m_listeners;
};
}
