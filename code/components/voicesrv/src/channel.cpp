/*
 * Holds the channels as a flat list that owns them, with parent and child pointers laid over it,
 * and moves clients between them. A move first takes the client out of its old channel, deletes
 * that channel if it was temporary and is now empty, and hands the removed id back to the caller.
 * Listening is recorded apart from membership, in two maps that mirror each other by session id
 * and channel id. Each change to a listener pair updates both maps under one hold of the registry
 * lock.
 */
#include "channel.h"

#include "client.h"
#include "conf.h"
#include "log.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace
{
// Guarded by serverLock: the tree, the flat list in creation order (root
// first) and the default channel.
std::list<VoiceChannel*> g_channels;
VoiceChannel* g_defaultChannel = nullptr;

// One row of the built-in table. A parent's row must stand before its children's rows, because the
// parent is looked up among the channels already created.
struct ChannelConfig
{
	int32_t id;
	const char* name;
	const char* description;
	int32_t parent; // -1: none
	bool noEnter;
	bool silent;
	int32_t position;
};

// The built-in tree: the root alone, with no links.
constexpr ChannelConfig kBuiltInChannels[] = {
	{0, "Root", "The root.", -1, false, false, 0},
};

// The listener registry, keyed by ids only. Its lock is its own: taken
// inside each operation, under serverLock when the caller holds it.
struct ChannelListenerRegistry
{
	// Shared for lookups, exclusive for changes to either map. It is not recursive, so no listener
	// operation may be called by a thread that already holds it.
	std::shared_mutex lock;
	std::unordered_map<int32_t, std::set<int32_t>> channelsOfSession;
	// The same pairs as channelsOfSession, turned round: if session 7 listens to channel 2, the
	// set of 7 above holds 2 and the set of 2 here holds 7. An id whose last pair is removed loses
	// its row.
	std::unordered_map<int32_t, std::set<int32_t>> sessionsOfChannel;
};

ChannelListenerRegistry& Listeners()
{
	static ChannelListenerRegistry registry;
	return registry;
}

void RemoveChannel(VoiceChannel* channel)
{
	if (channel->parent)
	{
		channel->parent->subChannels.remove(channel);
	}
	g_channels.remove(channel);
	// CreateChannel hands out freed ids again, so a leftover entry would make the old listeners
	// hear a new channel. The id is read from the channel, so the delete has to come after this.
	DropChannelListeners(channel->id);
	delete channel;
}

// Takes the client out of its channel; the removed temporary channel's id,
// or -1.
int32_t TakeOutOfChannel(VoiceClient* client)
{
	VoiceChannel* old = client->channel;
	if (!old)
	{
		return -1;
	}
	old->clients.remove(client);
	client->channel = nullptr;
	if (old->temporary && old->clients.empty())
	{
		// Copied first, because RemoveChannel frees the channel that holds it.
		int32_t id = old->id;
		RemoveChannel(old);
		return id;
	}
	return -1;
}

// The map is one of the registry's own, passed by reference and read only once the lock is held.
// Returning a copy lets the caller walk the set after the lock is released; an unknown key gives
// an empty set and adds no row.
std::set<int32_t> CopyEntry(const std::unordered_map<int32_t, std::set<int32_t>>& map, int32_t key)
{
	auto& registry = Listeners();
	std::shared_lock lock(registry.lock);
	auto it = map.find(key);
	return it == map.end() ? std::set<int32_t>() : it->second;
}

// byKey loses the whole row and byValue is its mirror. Dropping session 7, which listens to 2 and
// 5, erases 7 from the sets of 2 and 5, removes either set if that empties it, and then erases the
// row of 7. That row goes last because the loop is reading it.
void DropEntries(std::unordered_map<int32_t, std::set<int32_t>>& byKey,
                 std::unordered_map<int32_t, std::set<int32_t>>& byValue, int32_t key)
{
	auto& registry = Listeners();
	std::unique_lock lock(registry.lock);
	auto it = byKey.find(key);
	if (it == byKey.end())
	{
		return;
	}
	for (int32_t value : it->second)
	{
		auto other = byValue.find(value);
		if (other != byValue.end())
		{
			other->second.erase(key);
			if (other->second.empty())
			{
				byValue.erase(other);
			}
		}
	}
	byKey.erase(it);
}
}

// Appends to the channel list without emptying it, so a second run needs ClearChannels first.
void InitChannelsFromConfig()
{
	for (const auto& config : kBuiltInChannels)
	{
		auto* channel = new VoiceChannel();
		channel->id = config.id;
		channel->name = config.name;
		channel->description = config.description;
		channel->noEnter = config.noEnter;
		channel->silent = config.silent;
		channel->position = config.position;
		channel->parent = config.parent >= 0 ? Chan_fromId(config.parent) : nullptr;
		if (channel->parent)
		{
			channel->parent->subChannels.push_back(channel);
		}
		g_channels.push_back(channel);
	}

	auto defaultName = getStrConf(kConfDefaultChannel).value_or("");
	// The first row stays the default when no channel's name equals the setting exactly.
	g_defaultChannel = g_channels.front();
	for (auto* channel : g_channels)
	{
		if (channel->name == defaultName)
		{
			g_defaultChannel = channel;
			break;
		}
	}
}

void ClearChannels()
{
	for (auto* channel : g_channels)
	{
		delete channel;
	}
	g_channels.clear();
	g_defaultChannel = nullptr;
	auto& registry = Listeners();
	std::unique_lock lock(registry.lock);
	registry.channelsOfSession.clear();
	registry.sessionsOfChannel.clear();
}

const std::list<VoiceChannel*>& ChannelList()
{
	return g_channels;
}

VoiceChannel* DefaultChannel()
{
	return g_defaultChannel;
}

VoiceChannel* Chan_fromId(int32_t id)
{
	for (auto* channel : g_channels)
	{
		if (channel->id == id)
		{
			return channel;
		}
	}
	Log_warn("Chan_fromId: Channel id %d not found.", id);
	return nullptr;
}

// Takes the lowest id not in the list, so with 0, 1 and 3 in use the new channel gets 2. The id is
// not reserved and the caller owns the record until AddSubChannel puts it in the list.
VoiceChannel* CreateChannel(const std::string& name, const std::optional<std::string>& description)
{
	for (int32_t candidate = 0; candidate < std::numeric_limits<int32_t>::max(); ++candidate)
	{
		bool taken = std::any_of(g_channels.begin(), g_channels.end(),
		                         [candidate](const VoiceChannel* c) { return c->id == candidate; });
		if (!taken)
		{
			auto* channel = new VoiceChannel();
			channel->id = candidate;
			channel->name = name;
			channel->description = description;
			return channel;
		}
	}
	Log_fatal("No free channel ID found");
}

void AddSubChannel(VoiceChannel* parent, VoiceChannel* channel)
{
	parent->subChannels.push_back(channel);
	channel->parent = parent;
	g_channels.push_back(channel);
}

int32_t JoinChannel(VoiceChannel* channel, VoiceClient* client)
{
	// Has to come before the client is taken out: if it were alone in this channel and the channel
	// temporary, leaving would delete the very channel it is to join.
	if (client->channel == channel)
	{
		return 0;
	}
	Log_debug("Add user %s to channel %s", client->username.value_or(""), channel->name);
	int32_t removed = TakeOutOfChannel(client);
	channel->clients.push_back(client);
	client->channel = channel;
	return removed;
}

int32_t JoinChannelById(int32_t id, VoiceClient* client)
{
	auto it = std::find_if(g_channels.begin(), g_channels.end(), [id](const VoiceChannel* c) { return c->id == id; });
	if (it == g_channels.end())
	{
		Log_warn("Channel id %d not found - ignoring.", id);
		return -1;
	}
	return JoinChannel(*it, client);
}

// Changes nothing and only reports; acting on the result is left to the caller. The password
// counts as wrong only when the channel has one, the client holds no matching token and the client
// is not an admin.
ChannelJoinTest TestJoinChannelById(int32_t id, VoiceClient* client)
{
	ChannelJoinTest result;
	auto it = std::find_if(g_channels.begin(), g_channels.end(), [id](const VoiceChannel* c) { return c->id == id; });
	if (it == g_channels.end())
	{
		Log_warn("Channel id %d not found - ignoring.", id);
		result.notFound = true;
		return result;
	}
	const VoiceChannel* channel = *it;
	result.noEnter = channel->noEnter;
	result.silent = channel->silent;
	result.wrongPassword = channel->password && !ClientHasToken(client, *channel->password) && !client->isAdmin;
	return result;
}

int32_t LeaveChannel(VoiceClient* client)
{
	return TakeOutOfChannel(client);
}

void AddChannelListener(VoiceClient* client, VoiceChannel* channel)
{
	auto& registry = Listeners();
	std::unique_lock lock(registry.lock);
	registry.channelsOfSession[client->session].insert(channel->id);
	registry.sessionsOfChannel[channel->id].insert(client->session);
}

void RemoveChannelListener(VoiceClient* client, VoiceChannel* channel)
{
	auto& registry = Listeners();
	std::unique_lock lock(registry.lock);
	if (auto it = registry.channelsOfSession.find(client->session); it != registry.channelsOfSession.end())
	{
		it->second.erase(channel->id);
		if (it->second.empty())
		{
			registry.channelsOfSession.erase(it);
		}
	}
	if (auto it = registry.sessionsOfChannel.find(channel->id); it != registry.sessionsOfChannel.end())
	{
		it->second.erase(client->session);
		if (it->second.empty())
		{
			registry.sessionsOfChannel.erase(it);
		}
	}
}

std::set<int32_t> ListenedChannels(const VoiceClient* client)
{
	return CopyEntry(Listeners().channelsOfSession, client->session);
}

std::set<int32_t> ListenersOfChannel(const VoiceChannel* channel)
{
	return CopyEntry(Listeners().sessionsOfChannel, channel->id);
}

void VisitListenersOfChannel(const VoiceChannel* channel, const std::function<void(int32_t session)>& visit)
{
	// The shared lock is held for the whole walk, so a visit that added or removed a listener
	// would wait for a lock its own thread holds.
	auto& registry = Listeners();
	std::shared_lock lock(registry.lock);
	auto it = registry.sessionsOfChannel.find(channel->id);
	if (it != registry.sessionsOfChannel.end())
	{
		for (int32_t session : it->second)
		{
			visit(session);
		}
	}
}

void CollectChannelSubtree(VoiceChannel* channel, const std::function<void(VoiceChannel*)>& visit)
{
	visit(channel);
	// The children are walked after the visit, so the visit must not remove channels from this
	// subtree.
	for (auto* child : channel->subChannels)
	{
		CollectChannelSubtree(child, visit);
	}
}

bool IsListeningToChannel(int32_t session, int32_t channelId)
{
	auto& registry = Listeners();
	std::shared_lock lock(registry.lock);
	auto it = registry.channelsOfSession.find(session);
	return it != registry.channelsOfSession.end() && it->second.count(channelId) != 0;
}

void DropSessionListeners(int32_t session)
{
	auto& registry = Listeners();
	DropEntries(registry.channelsOfSession, registry.sessionsOfChannel, session);
}

void DropChannelListeners(int32_t channelId)
{
	auto& registry = Listeners();
	DropEntries(registry.sessionsOfChannel, registry.channelsOfSession, channelId);
}
