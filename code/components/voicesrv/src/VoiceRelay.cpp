/*
 * Takes one voice packet from a sender, decides who gets it and sends each a copy with the
 * sender's session inserted. Route first checks and charges the sender, then builds the copy once,
 * gathers recipients from the sender's channel or a whisper target, and filters them only while
 * sending. Gathering may therefore add the same client several times, or the sender itself: the
 * set drops duplicates and MayHear drops the rest. Positional data reaches only listeners who
 * share the sender's plugin context.
 */
#include "VoiceRelay.h"

#include "PacketDataStream.h"
#include "VoiceChannels.h"
#include "VoiceClients.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory_resource>
#include <vector>

namespace ky
{
namespace
{
// Bandwidth charged per relayed packet beyond its own bytes.
constexpr int32_t kPacketOverhead = 32;
constexpr size_t kStackRecipients = 256;
constexpr size_t kStackWhisperedChannels = 512;

// A set of values gathered into a vector whose first N entries live in the
// object itself; only more than N reach the heap. Values are appended as
// they come and sorted once, when the set is first read, so that gathering
// a whole channel costs one sort instead of an insertion each.
template<typename T, size_t N>
class StackFlatSet
{
public:
	// Claims the whole in-object buffer in one allocation. Growing past N takes a new block from
	// the default memory resource, as the buffer has nothing left to give.
	StackFlatSet() { m_items.reserve(N); }
	StackFlatSet(const StackFlatSet&) = delete;
	StackFlatSet& operator=(const StackFlatSet&) = delete;

	void Insert(T value)
	{
		m_items.push_back(value);
		m_sorted = false;
	}

	bool Contains(T value)
	{
		Sort();
		return std::binary_search(m_items.begin(), m_items.end(), value);
	}

	auto begin()
	{
		// Sorting may shrink the vector, so begin must run before end; a range-based for does so.
		Sort();
		return m_items.begin();
	}
	auto end() { return m_items.end(); }

private:
	void Sort()
	{
		if (!m_sorted)
		{
			std::sort(m_items.begin(), m_items.end());
			// std::unique finds only neighbouring duplicates, hence the sort before it.
			m_items.erase(std::unique(m_items.begin(), m_items.end()), m_items.end());
			m_sorted = true;
		}
	}

	// The order of these members matters: the resource points into the storage and the vector into
	// the resource, so each must be built after, and destroyed before, the one it uses. That is
	// also why the set cannot be copied.
	alignas(T) std::array<std::byte, N * sizeof(T)> m_storage;
	std::pmr::monotonic_buffer_resource m_resource{m_storage.data(), m_storage.size()};
	std::pmr::vector<T> m_items{&m_resource};
	bool m_sorted = true;
};

using RecipientSet = StackFlatSet<VoiceClient*, kStackRecipients>;
using ChannelIdSet = StackFlatSet<int32_t, kStackWhisperedChannels>;

bool MayTalk(const VoiceClient* sender, size_t length)
{
	// Signed 64-bit arithmetic lets the difference go below zero instead of wrapping. With 100
	// left, a 68-byte packet costs 68 + 32 = 100 and passes; a 69-byte one is refused.
	return sender->authenticated && !sender->closeRequested && !sender->mute && !sender->selfMute &&
	       sender->channel && !sender->channel->silent &&
	       int64_t(sender->availableBandwidth) - int64_t(length + kPacketOverhead) >= 0;
}

bool MayHear(const VoiceClient* recipient, const VoiceClient* sender)
{
	return recipient->authenticated && recipient != sender && !recipient->closeRequested && !recipient->deaf &&
	       !recipient->selfDeaf;
}

// The bytes after the audio frames: the positional data.
uint32_t PositionalLength(const uint8_t* packet, size_t length)
{
	PacketDataStream reader(packet + 1, int32_t(length - 1));
	reader.ReadVarint();
	if ((packet[0] & 0xE0) == kVoiceCodecOpus)
	{
		// An Opus packet holds one frame, whose length is the low 13 bits of the varint.
		reader.Skip(uint32_t(reader.ReadVarint() & 0x1FFF));
	}
	else
	{
		for (;;)
		{
			uint8_t frameHeader = reader.ReadByte();
			// The low seven bits are the frame's length and the top bit says that another follows:
			// 0x8A skips 10 bytes and goes on, 0x05 skips 5 and stops. A skip that moves nothing
			// also ends the loop.
			uint32_t moved = reader.Skip(frameHeader & 0x7F);
			if (!(frameHeader & 0x80) || moved == 0)
			{
				break;
			}
		}
	}
	return uint32_t(reader.Capacity()) - reader.Position();
}

bool SamePluginContext(const VoiceClient* a, const VoiceClient* b)
{
	// Compared as zero-terminated texts, as the clients send them.
	return a->pluginContext && b->pluginContext &&
	       std::strcmp(a->pluginContext->c_str(), b->pluginContext->c_str()) == 0;
}

void AddMembers(RecipientSet& recipients, const VoiceChannel* channel)
{
	for (auto* member : channel->clients)
	{
		recipients.Insert(member);
	}
}

void AddListeners(RecipientSet& recipients, const VoiceClients& clients, VoiceChannels& channels,
                  const VoiceChannel* channel)
{
	channels.Listeners().VisitSessionsOf(channel->id, [&](int32_t session) {
		if (auto* listener = clients.FindBySession(session, false))
		{
			recipients.Insert(listener);
		}
	});
}

void AddWhisperRecipients(RecipientSet& recipients, const VoiceClients& clients, VoiceChannels& channels,
                          const VoiceTarget& target)
{
	// Holds the channels named by the target itself, not their links or children; the session loop
	// below consults it.
	ChannelIdSet whispered;
	for (const VoiceTargetChannel& entry : target.channels)
	{
		// An id of -1 marks the end of the used entries, as it does for the sessions below.
		if (entry.id == -1)
		{
			break;
		}
		VOICE_LOG_DEBUG("Whisper channel %d", entry.id);
		VoiceChannel* channel = channels.Find(entry.id);
		if (!channel)
		{
			continue;
		}
		whispered.Insert(channel->id);
		AddMembers(recipients, channel);
		AddListeners(recipients, clients, channels, channel);
		if (entry.links)
		{
			for (auto* linked : channel->links)
			{
				AddListeners(recipients, clients, channels, linked);
				for (auto* member : linked->clients)
				{
					VOICE_LOG_DEBUG("Linked voice from %s -> %s", channel->name, linked->name);
					recipients.Insert(member);
				}
			}
		}
		if (entry.children)
		{
			VoiceChannels::VisitSubtree(channel, [&](VoiceChannel* sub) {
				for (auto* member : sub->clients)
				{
					VOICE_LOG_DEBUG("Child voice from %s -> %s", channel->name, sub->name);
					recipients.Insert(member);
				}
			});
		}
	}

	for (int32_t session : target.sessions)
	{
		if (session == -1)
		{
			break;
		}
		VOICE_LOG_DEBUG("Whisper session %d", session);
		for (auto* client : clients.List())
		{
			// Members of a whispered channel were gathered above. Someone reached through a link
			// or a child channel can be added again here, which the set absorbs.
			if (client->channel && whispered.Contains(client->channel->id))
			{
				continue;
			}
			if (client->session == session)
			{
				recipients.Insert(client);
				break;
			}
		}
	}
}
}

int32_t VoiceRelay::Route(VoiceClient* sender, const uint8_t* packet, size_t length)
{
	if (length == 0 || !MayTalk(sender, length))
	{
		return 0;
	}
	// Charged before the target is looked at, so loopback packets and those nobody hears cost the
	// same.
	sender->availableBandwidth -= int32_t(length + kPacketOverhead);
	TimerRestart(sender->idleTime);
	TimerRestart(sender->lastActivity);

	// The first byte carries the codec in its top three bits and the target in the low five: 0x81
	// is codec 0x80, target 1.
	const uint8_t codec = packet[0] & 0xE0;
	const uint8_t target = packet[0] & 0x1F;
	const uint32_t positional = PositionalLength(packet, length);

	std::array<uint8_t, kRelayBufferSize> copy;
	// The writer starts at the second byte, as the first is the header, set later once the kind of
	// delivery is known.
	PacketDataStream writer(copy.data() + 1, int32_t(copy.size() - 1));
	writer.AppendVarint(sender->session);
	writer.AppendBytes(packet + 1, uint32_t(length - 1));
	const size_t fullLength = writer.Position() + 1;

	// Goes back to the sender alone, positional data included, and must return before the
	// recipient loop, where MayHear would reject the sender.
	if (target == kVoiceTargetLoopback)
	{
		copy[0] = codec;
		sender->SendVoice(copy.data(), fullLength);
		return 0;
	}

	// A target number the sender never registered leaves the set empty, so nothing is sent.
	RecipientSet recipients;
	if (target == 0)
	{
		AddMembers(recipients, sender->channel);
		AddListeners(recipients, m_clients, m_channels, sender->channel);
	}
	else if (const VoiceTarget* whisper = sender->voiceTargets.Find(target))
	{
		AddWhisperRecipients(recipients, m_clients, m_channels, *whisper);
	}

	copy[0] = uint8_t(codec | kRelayedTarget);
	// A tunnelled packet longer than the copy announces more positional
	// bytes than the copy holds: the cut stops at the header.
	const size_t withoutPositional = fullLength - std::min<size_t>(positional, writer.Position());
	for (auto* recipient : recipients)
	{
		if (!MayHear(recipient, sender))
		{
			continue;
		}
		bool positionalShared = positional > 0 && SamePluginContext(sender, recipient);
		recipient->SendVoice(copy.data(), positionalShared ? fullLength : withoutPositional);
	}
	return 0;
}
}
