#include "VoiceChannels.h"

#include "VoiceClient.h"
#include "VoiceLog.h"

#include <algorithm>
#include <limits>

namespace ky
{
namespace
{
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
}

VoiceChannels::~VoiceChannels()
{
	for (auto* channel : m_channels)
	{
		delete channel;
	}
}

void VoiceChannels::Build(const std::string& defaultName)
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
		channel->parent = config.parent >= 0 ? Find(config.parent) : nullptr;
		if (channel->parent)
		{
			channel->parent->subChannels.push_back(channel);
		}
		m_channels.push_back(channel);
	}

	m_default = m_channels.front();
	for (auto* channel : m_channels)
	{
		if (channel->name == defaultName)
		{
			m_default = channel;
			break;
		}
	}
}

VoiceChannel* VoiceChannels::FindQuietly(int32_t id)
{
	auto it = std::find_if(m_channels.begin(), m_channels.end(), [id](const VoiceChannel* c) { return c->id == id; });
	return it == m_channels.end() ? nullptr : *it;
}

VoiceChannel* VoiceChannels::Find(int32_t id)
{
	VoiceChannel* channel = FindQuietly(id);
	if (!channel)
	{
		VOICE_LOG_WARN("Chan_fromId: Channel id %d not found.", id);
	}
	return channel;
}

VoiceChannel* VoiceChannels::Create(const std::string& name, const std::optional<std::string>& description)
{
	for (int32_t candidate = 0; candidate < std::numeric_limits<int32_t>::max(); ++candidate)
	{
		if (!FindQuietly(candidate))
		{
			auto* channel = new VoiceChannel();
			channel->id = candidate;
			channel->name = name;
			channel->description = description;
			return channel;
		}
	}
	VOICE_FATAL("No free channel ID found");
}

void VoiceChannels::AddSub(VoiceChannel* parent, VoiceChannel* channel)
{
	parent->subChannels.push_back(channel);
	channel->parent = parent;
	m_channels.push_back(channel);
}

void VoiceChannels::Remove(VoiceChannel* channel)
{
	if (channel->parent)
	{
		channel->parent->subChannels.remove(channel);
	}
	m_channels.remove(channel);
	m_listeners.DropChannel(channel->id);
	delete channel;
}

// Takes the client out of its channel; the removed temporary channel's id,
// or -1.
int32_t VoiceChannels::TakeOut(VoiceClient* client)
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
		int32_t id = old->id;
		Remove(old);
		return id;
	}
	return -1;
}

int32_t VoiceChannels::Join(VoiceChannel* channel, VoiceClient* client)
{
	if (client->channel == channel)
	{
		return 0;
	}
	VOICE_LOG_DEBUG("Add user %s to channel %s", client->username.value_or(""), channel->name);
	int32_t removed = TakeOut(client);
	channel->clients.push_back(client);
	client->channel = channel;
	return removed;
}

int32_t VoiceChannels::JoinById(int32_t id, VoiceClient* client)
{
	VoiceChannel* channel = FindQuietly(id);
	if (!channel)
	{
		VOICE_LOG_WARN("Channel id %d not found - ignoring.", id);
		return -1;
	}
	return Join(channel, client);
}

ChannelJoinTest VoiceChannels::TestJoinById(int32_t id, const VoiceClient* client)
{
	ChannelJoinTest result;
	const VoiceChannel* channel = FindQuietly(id);
	if (!channel)
	{
		VOICE_LOG_WARN("Channel id %d not found - ignoring.", id);
		result.notFound = true;
		return result;
	}
	result.noEnter = channel->noEnter;
	result.silent = channel->silent;
	result.wrongPassword = channel->password && !client->HasToken(*channel->password) && !client->isAdmin;
	return result;
}

int32_t VoiceChannels::Leave(VoiceClient* client)
{
	return TakeOut(client);
}

void VoiceChannels::VisitSubtree(VoiceChannel* channel, const std::function<void(VoiceChannel*)>& visit)
{
	visit(channel);
	for (auto* child : channel->subChannels)
	{
		VisitSubtree(child, visit);
	}
}
}
