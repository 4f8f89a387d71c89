// The engine's entity lockdown: the global mode, and a bucket's own mode or
// its population switched off, which outrank it.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/entities/EntityLockdown.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace ky
{
// svMain asks this of every client in every frame: the data is reached
// without a count or the client's lock, whose lines the world pass reads.
int ServerGameState::GetEntityLockdownMode(const ClientRef& client)
{
	int32_t bucket = ClientDataOf(client).routingBucket;
	std::shared_lock lock(bucketSettingsLock);
	auto it = bucketSettings.find(bucket);
	if (it != bucketSettings.end())
	{
		if (it->second.populationDisabled)
		{
			return int(EntityLockdownMode::Strict);
		}
		if (it->second.lockdownOverride)
		{
			return int(*it->second.lockdownOverride);
		}
	}
	return int(GetGlobalLockdownMode());
}

EntityLockdownMode ServerGameState::CreationLockdownMode(int32_t bucket)
{
	auto it = bucketSettings.find(bucket);
	if (it != bucketSettings.end() && it->second.lockdownOverride)
	{
		return *it->second.lockdownOverride;
	}
	return GetGlobalLockdownMode();
}

void ServerGameState::SetBucketLockdownMode(int32_t bucket, std::string_view mode)
{
	if (auto parsed = ParseLockdownScriptText(mode))
	{
		std::unique_lock lock(bucketSettingsLock);
		bucketSettings[bucket].lockdownOverride = *parsed;
	}
}

void ServerGameState::SetBucketPopulationEnabled(int32_t bucket, bool enabled)
{
	std::unique_lock lock(bucketSettingsLock);
	bucketSettings[bucket].populationDisabled = !enabled;
}

void ServerGameState::SetGlobalLockdownMode(std::string_view mode)
{
	if (auto parsed = ParseLockdownScriptText(mode))
	{
		std::atomic_ref(globalLockdownMode).store(*parsed);
	}
}
}
