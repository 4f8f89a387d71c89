#pragma once

// The channel listener registry: which sessions listen to which channels,
// by ids only, so that an entry outlives neither its client nor its channel
// (both drop theirs when they go, and a reused id starts with none).
//
// Owner: the channel tree. Its lock is its own, taken inside each
// operation (under the voice server's state lock when the caller holds
// that): the voice relay reads it for every packet.

#include <cstdint>
#include <functional>
#include <set>
#include <shared_mutex>
#include <unordered_map>

namespace ky
{
class ChannelListeners
{
public:
	void Add(int32_t session, int32_t channelId);
	void Remove(int32_t session, int32_t channelId);
	std::set<int32_t> ChannelsOf(int32_t session) const;
	std::set<int32_t> SessionsOf(int32_t channelId) const;
	// The sessions listening to the channel, without a copy. The visit must
	// not change the registry.
	void VisitSessionsOf(int32_t channelId, const std::function<void(int32_t session)>& visit) const;
	bool IsListening(int32_t session, int32_t channelId) const;
	void DropSession(int32_t session);
	void DropChannel(int32_t channelId);
	void Clear();

private:
	using Index = std::unordered_map<int32_t, std::set<int32_t>>;

	std::set<int32_t> CopyEntry(const Index& index, int32_t key) const;
	void DropEntries(Index& byKey, Index& byValue, int32_t key);

	mutable std::shared_mutex m_lock;
	Index m_channelsOfSession;
	Index m_sessionsOfChannel;
};
}
