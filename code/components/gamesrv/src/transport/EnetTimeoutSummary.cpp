// The summary a timed-out peer leaves: its largest unacknowledged packets,
// by message type, and how many reliable commands were in flight.

#include "transport/EnetBackend.h"
#include "transport/KnownMessageNames.h"

#include "NameHash.h"

#include "enet/Commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace ky
{
namespace
{
// The view points into a string literal, so it stays valid for the whole run, also in the list
// KnownMessageNames hands out.
struct KnownName
{
	std::string_view name;
	uint32_t type;
};

// Hashes the name with its case kept; the table below is constexpr, so a lookup at a timeout only
// compares integers.
constexpr KnownName Named(std::string_view name)
{
	return {name, HashName(name, NameCase::AsWritten)};
}

constexpr std::array kKnownNames = {
	Named("msgArrayUpdate"),  Named("msgCloneAcks"),        Named("msgCloneRemove"),      Named("msgConVars"),
	Named("msgConfirm"),      Named("msgEnd"),              Named("msgEntityCreate"),     Named("msgFrame"),
	Named("msgHeHost"),       Named("msgIHost"),            Named("msgIQuit"),            Named("msgNetEvent"),
	Named("msgNetGameEvent"), Named("msgObjectIds"),        Named("msgPackedAcks"),       Named("msgPackedClones"),
	Named("msgPaymentRequest"), Named("msgRequestObjectIds"), Named("msgResStart"),       Named("msgResStop"),
	Named("msgRoute"),        Named("msgRpcEntityCreation"), Named("msgRpcNative"),       Named("msgServerCommand"),
	Named("msgServerEvent"),  Named("msgStateBag"),         Named("msgTimeSync"),         Named("msgTimeSyncReq"),
	Named("msgWorldGrid"),    Named("msgWorldGrid3"),       Named("gameStateAck"),        Named("gameStateNAck"),
};
static_assert(kKnownNames.size() == 32);

constexpr size_t kSummaryEntries = 7;

std::string NameOf(uint32_t type, const enet::ENetPacket* packet)
{
	// Tested before the table, which also holds msgNetEvent and would give that name instead of
	// the event's own.
	if (type == HashName("msgNetEvent", NameCase::AsWritten))
	{
		// The event's name follows the type and the target id.
		if (packet->dataLength <= 8)
		{
			return {};
		}
		auto* text = reinterpret_cast<const char*>(packet->data + 8);
		// The text need not end in a terminator, so strnlen stops at the packet's end: a 12-byte
		// packet yields at most 4 characters.
		return std::string(text, strnlen(text, packet->dataLength - 8));
	}
	for (const KnownName& known : kKnownNames)
	{
		if (known.type == type)
		{
			return std::string(known.name);
		}
	}
	return {};
}
}

std::vector<std::string_view> KnownMessageNames()
{
	std::vector<std::string_view> names;
	for (const KnownName& known : kKnownNames)
	{
		names.push_back(known.name);
	}
	return names;
}

// Reads the peer's command list, host and data, so it has to run while the peer still holds them.
void GameServerNetImplENet::RecordTimeout(enet::ENetPeer* peer)
{
	using namespace enet;
	TimeoutInfo info;
	std::unordered_map<const ENetPacket*, size_t> entryOfPacket;

	// ENet's list is circular with its head as the end marker; an empty one points at itself and
	// leaves the counts at zero.
	for (ENetListNode* node = peer->sentReliableCommands.next; node != &peer->sentReliableCommands; node = node->next)
	{
		// Counted before the packet check, so commands without a packet are included.
		++info.pendingCommands;
		ENetOutgoingCommand* command = enet_outgoing_of(node);
		const ENetPacket* packet = command->packet;
		if (!packet)
		{
			continue;
		}
		uint32_t type = 0;
		std::memcpy(&type, packet->data, std::min<size_t>(packet->dataLength, sizeof(type)));
		// Unsigned subtraction stays right when the clock wraps: sent at 0xFFFFFFF0 and serviced
		// at 0x10 gives 32.
		uint32_t age = peer->host->serviceTime - command->sentTime;

		// Fragments of one packet share its pointer: a packet sent in three fragments adds three
		// to pendingCommands but one entry, with the whole packet's size and its oldest fragment's
		// age.
		auto [it, added] = entryOfPacket.try_emplace(packet, info.entries.size());
		if (added)
		{
			info.entries.push_back({type, age, packet->dataLength, NameOf(type, packet)});
		}
		else if (age > info.entries[it->second].ageMs)
		{
			info.entries[it->second].ageMs = age;
		}
	}

	// Sorting has to come before the cut, or the first packets sent would stay instead of the
	// largest. Equal sizes keep their order in the list.
	std::stable_sort(info.entries.begin(), info.entries.end(),
	                 [](const TimeoutInfo::Entry& a, const TimeoutInfo::Entry& b) { return a.size > b.size; });
	if (info.entries.size() > kSummaryEntries)
	{
		info.entries.resize(kSummaryEntries);
	}
	m_timeouts[static_cast<int32_t>(reinterpret_cast<intptr_t>(peer->data))] = std::move(info);
}

TimeoutInfo GameServerNetImplENet::TakeTimeoutInfo(int32_t peer)
{
	auto it = m_timeouts.find(peer);
	if (it == m_timeouts.end())
	{
		return {};
	}
	// The summary is moved out and its slot erased, so a second call for the same peer gets an
	// empty one.
	TimeoutInfo info = std::move(it->second);
	m_timeouts.erase(it);
	return info;
}
}
