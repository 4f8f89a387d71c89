/*
 * Keeps the listener pairs in two indexes, channels by session and sessions by channel, so that
 * either side can be looked up directly. Every change updates both under one exclusive lock, so
 * readers, who share the lock, never see a pair in only one of them.
 */
#include "ChannelListeners.h"

#include <mutex>

namespace ky
{
namespace
{
// Takes no lock: the caller must hold it exclusively. Emptied sets are removed so that ids without
// listeners leave no entry behind.
void EraseFromEntry(std::unordered_map<int32_t, std::set<int32_t>>& index, int32_t key, int32_t value)
{
	if (auto it = index.find(key); it != index.end())
	{
		it->second.erase(value);
		if (it->second.empty())
		{
			index.erase(it);
		}
	}
}
}

void ChannelListeners::Add(int32_t session, int32_t channelId)
{
	std::unique_lock lock(m_lock);
	m_channelsOfSession[session].insert(channelId);
	m_sessionsOfChannel[channelId].insert(session);
}

void ChannelListeners::Remove(int32_t session, int32_t channelId)
{
	std::unique_lock lock(m_lock);
	EraseFromEntry(m_channelsOfSession, session, channelId);
	EraseFromEntry(m_sessionsOfChannel, channelId, session);
}

std::set<int32_t> ChannelListeners::CopyEntry(const Index& index, int32_t key) const
{
	std::shared_lock lock(m_lock);
	auto it = index.find(key);
	return it == index.end() ? std::set<int32_t>() : it->second;
}

std::set<int32_t> ChannelListeners::ChannelsOf(int32_t session) const
{
	return CopyEntry(m_channelsOfSession, session);
}

std::set<int32_t> ChannelListeners::SessionsOf(int32_t channelId) const
{
	return CopyEntry(m_sessionsOfChannel, channelId);
}

void ChannelListeners::VisitSessionsOf(int32_t channelId, const std::function<void(int32_t session)>& visit) const
{
	// Held during the whole visit, so a visit that calls Add or Remove would wait for a lock its
	// own thread is holding.
	std::shared_lock lock(m_lock);
	auto it = m_sessionsOfChannel.find(channelId);
	if (it != m_sessionsOfChannel.end())
	{
		for (int32_t session : it->second)
		{
			visit(session);
		}
	}
}

bool ChannelListeners::IsListening(int32_t session, int32_t channelId) const
{
	std::shared_lock lock(m_lock);
	auto it = m_channelsOfSession.find(session);
	return it != m_channelsOfSession.end() && it->second.count(channelId) != 0;
}

void ChannelListeners::DropEntries(Index& byKey, Index& byValue, int32_t key)
{
	std::unique_lock lock(m_lock);
	auto it = byKey.find(key);
	if (it == byKey.end())
	{
		return;
	}
	// For session 1 listening to 5 and 6, this takes 1 out of both channels' sets. Only the other
	// index changes, so the set being walked stays valid; its own entry goes last.
	for (int32_t value : it->second)
	{
		EraseFromEntry(byValue, value, key);
	}
	byKey.erase(it);
}

void ChannelListeners::DropSession(int32_t session)
{
	DropEntries(m_channelsOfSession, m_sessionsOfChannel, session);
}

void ChannelListeners::DropChannel(int32_t channelId)
{
	DropEntries(m_sessionsOfChannel, m_channelsOfSession, channelId);
}

void ChannelListeners::Clear()
{
	std::unique_lock lock(m_lock);
	m_channelsOfSession.clear();
	m_sessionsOfChannel.clear();
}
}
