// Object ids: the server-wide sets, the grants to clients in msgObjectIds
// and their return when a client leaves.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/core/GameTraits.h"

#include "core/GameModeFlags.h"
#include "NameHash.h"

#include "Utils.h"

namespace ky
{
namespace
{
constexpr uint32_t kObjectIdsMessage = HashName("msgObjectIds", NameCase::AsWritten);
static_assert(kObjectIdsMessage == 0x48e39581);
}

uint16_t HighestGrantableObjectId()
{
	// Without the length hack the wire carries 13 bits; a game whose wire
	// never widens them stays at 13 whatever the flag says.
	return game::kServed.lengthHackAllowed && IsLengthHack() ? 0xFFFE : 8191;
}

std::vector<ObjectIdRun> MakeObjectIdRuns(const std::vector<uint16_t>& ids)
{
	std::vector<ObjectIdRun> runs;
	int32_t last = -1;
	for (size_t i = 0; i < ids.size();)
	{
		size_t end = i + 1;
		while (end < ids.size() && ids[end] == ids[end - 1] + 1)
		{
			++end;
		}
		runs.push_back({uint16_t(ids[i] - last - 2), uint16_t(end - i - 1)});
		last = ids[end - 1];
		i = end;
	}
	return runs;
}

void ServerGameState::SendObjectIds(const ClientRef& client, int count)
{
	std::vector<uint16_t> granted;
	{
		LockedClientData data = GetClientDataLocked(client);
		std::unique_lock lock(objectIdsLock);
		const uint32_t highest = HighestGrantableObjectId();
		uint32_t id = 1;
		for (int i = 0; i < count; ++i)
		{
			while (id <= highest && (objectIdsSent.test(id) || objectIdsUsed.test(id)))
			{
				++id;
			}
			if (id > highest)
			{
				trace("couldn't assign an object id for player!\n");
				break;
			}
			data->objectIds.insert(id);
			granted.push_back(uint16_t(id));
			objectIdsSent.set(id);
		}
	}

	std::vector<ObjectIdRun> runs = MakeObjectIdRuns(granted);
	net::Buffer message;
	message.Write<uint32_t>(kObjectIdsMessage);
	message.Write<uint16_t>(uint16_t(runs.size()));
	for (const ObjectIdRun& run : runs)
	{
		message.Write<uint16_t>(run.skip);
		message.Write<uint16_t>(run.extra);
	}
	client->SendPacket(1, message, NetPacketType_Reliable);
}
}
