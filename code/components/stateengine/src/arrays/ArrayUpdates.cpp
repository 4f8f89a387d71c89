// The engine's array handler sets, one per routing bucket: made by the first
// write from a client of the bucket, gone with the world grids' clean-up once
// no client is left in it.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/arrays/ArrayHandlers.h"

#include <mutex>

namespace ky
{
void ServerGameState::HandleArrayUpdate(const ClientRef& client, net::Buffer& message)
{
	const uint8_t handlerIndex = message.Read<uint8_t>();
	const int32_t bucket = int32_t(GetClientRoutingBucket(client));
	std::shared_ptr<ArrayHandlerBase> handler;
	{
		std::shared_lock lock(arrayHandlerSetsLock);
		auto found = arrayHandlerSets.find(bucket);
		if (found != arrayHandlerSets.end())
		{
			handler = handlerIndex < ArrayHandlerSet::kHandlers ? found->second->handlers[handlerIndex] : nullptr;
		}
		else
		{
			lock.unlock();
			std::unique_lock exclusive(arrayHandlerSetsLock);
			// The shared lock was let go before the exclusive one was taken, so another thread may
			// have made the set in between; the bucket is looked up again and filled only if still
			// empty.
			auto& set = arrayHandlerSets[bucket];
			if (!set)
			{
				set = std::make_unique<ArrayHandlerSet>();
			}
			handler = handlerIndex < ArrayHandlerSet::kHandlers ? set->handlers[handlerIndex] : nullptr;
		}
	}
	// The copied pointer keeps the handler alive without the sets' lock, even if its set is erased
	// meanwhile. An index of 20 or more, or one without a handler, drops the message.
	if (handler)
	{
		handler->ReceiveUpdate(client, message);
	}
}

void ServerGameState::SendArrayUpdates(const ClientRef& client)
{
	const int32_t bucket = int32_t(GetClientRoutingBucket(client));
	std::shared_lock lock(arrayHandlerSetsLock);
	SendArrayUpdatesOfBucket(client, bucket);
}

// Takes no lock itself: the caller must hold arrayHandlerSetsLock for the whole walk.
void ServerGameState::SendArrayUpdatesOfBucket(const ClientRef& client, int32_t bucket)
{
	auto found = arrayHandlerSets.find(bucket);
	if (found == arrayHandlerSets.end())
	{
		return;
	}
	for (const auto& handler : found->second->handlers)
	{
		if (handler)
		{
			handler->SendPending(client);
		}
	}
}

void ServerGameState::RemoveClientFromArrays(const ClientRef& client)
{
	// Shared is enough, as the map itself does not change. Every bucket is walked because the
	// client may own elements in one it has left.
	std::shared_lock lock(arrayHandlerSetsLock);
	for (const auto& [bucket, set] : arrayHandlerSets)
	{
		for (const auto& handler : set->handlers)
		{
			if (handler)
			{
				handler->RemoveClient(client);
			}
		}
	}
}

void ServerGameState::RemoveArrayHandlerSetsExcept(const std::function<bool(int32_t)>& bucketInUse)
{
	// bucketInUse runs with this lock held exclusive, so it must not take arrayHandlerSetsLock
	// itself.
	std::unique_lock lock(arrayHandlerSetsLock);
	std::erase_if(arrayHandlerSets, [&](const auto& entry) { return !bucketInUse(entry.first); });
}
}
