/*
 * Edits the whisper targets in a client's own list, each found by a linear search for its id. A
 * target must be reset before sessions or channels can be added to it: the add functions do
 * nothing for an id that is not in the list. A pointer from FindVoiceTarget leads into that list
 * and is good until the target is reset or the list cleared.
 */
#include "voicetarget.h"

#include "client.h"
#include "log.h"

#include <algorithm>

namespace
{
VoiceTarget* FindTarget(VoiceClient* client, int32_t id)
{
	auto& targets = client->voiceTargets;
	auto it = std::find_if(targets.begin(), targets.end(), [id](const VoiceTarget& t) { return t.id == id; });
	return it == targets.end() ? nullptr : &*it;
}
}

void ResetVoiceTarget(VoiceClient* client, int32_t id)
{
	client->voiceTargets.remove_if([id](const VoiceTarget& target) {
		if (target.id != id)
		{
			return false;
		}
		Log_debug("Removing voicetarget ID %d", id);
		return true;
	});
	// The new entry starts with all slots free, as the struct's defaults set them to -1.
	client->voiceTargets.emplace_back().id = id;
}

void AddVoiceTargetSession(VoiceClient* client, int32_t id, int32_t session)
{
	VoiceTarget* target = FindTarget(client, id);
	if (!target)
	{
		return;
	}
	// With no free slot the session is dropped, and no line is logged.
	auto slot = std::find(target->sessions.begin(), target->sessions.end(), -1);
	if (slot != target->sessions.end())
	{
		*slot = session;
		Log_debug("Adding session ID %d to voicetarget ID %d", session, id);
	}
}

void AddVoiceTargetChannel(VoiceClient* client, int32_t id, int32_t channel, bool links, bool children)
{
	VoiceTarget* target = FindTarget(client, id);
	if (!target)
	{
		return;
	}
	auto slot = std::find_if(target->channels.begin(), target->channels.end(),
	                         [](const VoiceTargetChannel& c) { return c.id == -1; });
	if (slot != target->channels.end())
	{
		*slot = {channel, links, children};
		Log_debug("Adding channel ID %d to voicetarget ID %d", channel, id);
	}
}

const VoiceTarget* FindVoiceTarget(const VoiceClient* client, int32_t id)
{
	return FindTarget(const_cast<VoiceClient*>(client), id);
}

void FreeVoiceTargets(VoiceClient* client)
{
	client->voiceTargets.clear();
}
