/*
 * Keeps a client's whisper targets in a list searched by id. Reset has to come first for an id,
 * since the add calls fill slots of an existing target and ignore an unknown one.
 */
#include "VoiceTargets.h"

#include "VoiceLog.h"

#include <algorithm>

namespace ky
{
VoiceTarget* VoiceTargetList::FindMutable(int32_t id)
{
	auto it = std::find_if(m_targets.begin(), m_targets.end(), [id](const VoiceTarget& t) { return t.id == id; });
	return it == m_targets.end() ? nullptr : &*it;
}

const VoiceTarget* VoiceTargetList::Find(int32_t id) const
{
	// The cast only reuses the search, which writes nothing; the result goes back as const.
	return const_cast<VoiceTargetList*>(this)->FindMutable(id);
}

void VoiceTargetList::Reset(int32_t id)
{
	// Removing before appending keeps one target per id. Pointers from an earlier Find of this id
	// are dead afterwards.
	m_targets.remove_if([id](const VoiceTarget& target) {
		if (target.id != id)
		{
			return false;
		}
		VOICE_LOG_DEBUG("Removing voicetarget ID %d", id);
		return true;
	});
	m_targets.emplace_back().id = id;
}

void VoiceTargetList::AddSession(int32_t id, int32_t session)
{
	VoiceTarget* target = FindMutable(id);
	if (!target)
	{
		return;
	}
	// A slot holding -1 is free. Once all 256 are taken, a further session is dropped without a
	// log line.
	auto slot = std::find(target->sessions.begin(), target->sessions.end(), -1);
	if (slot != target->sessions.end())
	{
		*slot = session;
		VOICE_LOG_DEBUG("Adding session ID %d to voicetarget ID %d", session, id);
	}
}

void VoiceTargetList::AddChannel(int32_t id, int32_t channel, bool links, bool children)
{
	VoiceTarget* target = FindMutable(id);
	if (!target)
	{
		return;
	}
	auto slot = std::find_if(target->channels.begin(), target->channels.end(),
	                         [](const VoiceTargetChannel& c) { return c.id == -1; });
	if (slot != target->channels.end())
	{
		*slot = {channel, links, children};
		VOICE_LOG_DEBUG("Adding channel ID %d to voicetarget ID %d", channel, id);
	}
}
}
