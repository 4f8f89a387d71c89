/*
 * Applies clients' state bag updates on the sync thread after charging them to per-client
 * limiters. Handle copies the packet and queues it, or runs it in place when it is already on that
 * thread or the instance has no GameServer. HandleOnSync then consumes the limits and ends by
 * applying the update, discarding it or dropping the client. BitForm and ByteForm supply what
 * differs between the message forms, the limiter set and the parsing, and the templates share the
 * rest. An update naming a missing entity bag is applied a second time once that bag exists.
 */
#include "messages/StateBagPacketHandlers.h"

#include "clients/DropReasons.h"
#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "core/KeyedRateLimiter.h"
#include "core/RateLimits.h"
#include "ResourceManager.h"
#include "core/ServerGameStatePublic.h"
#include "StateBagComponent.h"
#include "StateBagPackets.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace ky
{
namespace
{
using NetIdLimiter = KeyedRateLimiter<uint32_t, 0>;

constexpr const RateLimit& kUpdates = RateLimitNamed("stateBag");
constexpr const RateLimit& kFlood = RateLimitNamed("stateBagFlood");
constexpr const RateLimit& kSize = RateLimitNamed("stateBagSize");

constexpr std::string_view kEntityPrefix = "entity:";

// One set per message form, made on that form's first packet with the
// server's console context and kept for the process.
struct FormLimits
{
	explicit FormLimits(console::Context* context)
	    : store(context), updates(Get(kUpdates)), flood(Get(kFlood)), size(Get(kSize)), warnings(1.0, 1.0)
	{
	}

	NetIdLimiter* Get(const RateLimit& limit) { return LimiterOf(store, limit); }

	// Declared ahead of the three pointers because members are initialised in declaration order,
	// and Get() fills those pointers from this store.
	RateLimiterStore<uint32_t, 0> store;
	NetIdLimiter* updates;
	NetIdLimiter* flood;
	NetIdLimiter* size;
	// Whether the warning about discarded updates is printed.
	KeyedRateLimiter<uint32_t, 1> warnings;
};

void PrintLimiterLines(std::string_view channel, const RateLimit& limit)
{
	console::Printf(channel,
	                "If you believe this to be a mistake please increase your rateLimiter_%s_rate and "
	                "rateLimiter_%s_burst. ",
	                limit.name, limit.name);
	console::Printf(channel,
	                "You can do this with `set rateLimiter_%s_rate [new value]`. The default rate limit is %0.0f and "
	                "burst limit is %0.0f\n",
	                limit.name, limit.defaults.rate, limit.defaults.burst);
	console::Printf(channel,
	                "You can disable this warning with `con_addChannelFilter %s drop` if you think you have this "
	                "properly set up.\n",
	                channel);
}

// Without a GameServer there is nothing to drop the client from, and the caller still discards the
// packet.
void DropForOverflow(ServerInstanceBase* instance, const ClientRef& client)
{
	if (instance->HasComponent<GameServer>())
	{
		instance->GetComponent<GameServer>()->DropClientWithReason(
		    client, std::string(kServerDropResource), int(DropReason::StateBagOverflow),
		    std::string(DropReasonOf(DropReason::StateBagOverflow).text));
	}
}

fwRefContainer<StateBagComponent> StateBagsOf(ServerInstanceBase* instance)
{
	if (!instance->HasComponent<ResourceManager>())
	{
		return {};
	}
	auto manager = instance->GetComponent<ResourceManager>();
	return manager->HasComponent<StateBagComponent>() ? manager->GetComponent<StateBagComponent>()
	                                                  : fwRefContainer<StateBagComponent>();
}

// "entity:" and a decimal number that fits 32 bits: the object id is its
// low 16 bits.
std::optional<uint16_t> EntityObjectId(std::string_view bagId)
{
	if (bagId.size() < kEntityPrefix.size() || !bagId.starts_with(kEntityPrefix))
	{
		return std::nullopt;
	}
	std::string_view digits = bagId.substr(kEntityPrefix.size());
	int32_t value = 0;
	auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
	if (error != std::errc())
	{
		return std::nullopt;
	}
	// "entity:65541" is 0x10005, so the object id is 5. The number is parsed as signed:
	// "entity:-1" gives 65535, while "entity:3000000000" is out of range and has already returned
	// nothing.
	return uint16_t(uint32_t(value) & 0xFFFF);
}

// Gives the named entity its bag when the update named one that does not
// exist yet; true when the update should be applied again.
bool CreateEntityBag(ServerInstanceBase* instance, StateBagComponent& bags, const std::string& bagId)
{
	auto objectId = EntityObjectId(bagId);
	if (!objectId || !instance->HasComponent<ServerGameStatePublic>())
	{
		return false;
	}
	return instance->GetComponent<ServerGameStatePublic>()->SetEntityStateBag(
	    *objectId, [&bags, &bagId] { return bags.RegisterStateBag(bagId); });
}

struct BitForm
{
	static FormLimits& Limits(console::Context* context)
	{
		// Built once, on the first call, with that call's context; the argument of later calls is
		// ignored.
		static FormLimits limits(context);
		return limits;
	}

	static bool Apply(ServerInstanceBase* instance, StateBagComponent& bags, int source, std::string_view body)
	{
		std::string missing;
		// The first pass reports the name of a bag it could not find. The second pass asks for no
		// name, so an update is retried once at most.
		bags.HandlePacket(source, body, &missing);
		if (missing.empty() || !CreateEntityBag(instance, bags, missing))
		{
			return false;
		}
		bags.HandlePacket(source, body);
		return true;
	}
};

struct ByteForm
{
	static FormLimits& Limits(console::Context* context)
	{
		static FormLimits limits(context);
		return limits;
	}

	static bool Apply(ServerInstanceBase* instance, StateBagComponent& bags, int source, std::string_view body)
	{
		// A body that does not split into its three parts ends here, before the component sees it,
		// though its cost has already been charged to the limiters.
		auto message = SplitStateBagByteForm(body);
		if (!message)
		{
			return false;
		}
		std::string_view missing;
		bags.HandlePacketV2(source, *message, &missing);
		if (missing.empty() || !CreateEntityBag(instance, bags, std::string(missing)))
		{
			return false;
		}
		bags.HandlePacketV2(source, *message);
		return true;
	}
};

template<typename Form>
void HandleOnSync(ServerInstanceBase* instance, const ClientRef& client, const net::Buffer& buffer)
{
	FormLimits& limits = Form::Limits(instance->GetComponent<console::Context>().GetRef());
	uint32_t netId = client->GetNetId();
	// Both limiters are charged for each packet before either answer is used. Joining the calls
	// with && or || would skip the second charge for some packets and change what the flood limit
	// counts.
	bool accepted = limits.updates->Consume(netId, 1.0);
	bool withinFlood = limits.flood->Consume(netId, 1.0);
	// This view points into the buffer, so the buffer has to outlive the apply; a queued task
	// guarantees that by owning its copy.
	std::string_view body(reinterpret_cast<const char*>(buffer.GetRemainingBytesPtr()), buffer.GetRemainingBytes());

	// An accepted update goes on whatever the flood limiter said; that answer only decides what
	// happens to refused ones.
	if (accepted)
	{
		// The cost is the number of bytes left in the buffer, so a 500-byte body takes 500 from
		// this limiter where it took 1 from each of the others.
		if (!limits.size->Consume(netId, double(body.size())))
		{
			// Packets already queued can still arrive while the client is being dropped; this
			// keeps them from printing the same lines again.
			if (!client->IsDropping())
			{
				constexpr std::string_view channel = "sbag-size-kick";
				console::Printf(channel, "Client %s %d got dropped for sending too large of a state bag update.\n",
				                client->GetName(), netId);
				console::Printf(channel, "If you believe this to be a mistake please increase your "
				                         "rateLimiter_stateBagSize_rate. ");
				console::Printf(channel,
				                "You can do this with `set rateLimiter_stateBagSize_rate [new value]`. The default size "
				                "rate limit is %0.0f.\n",
				                kSize.defaults.rate);
				console::Printf(channel,
				                "You can disable this warning with `con_addChannelFilter %s drop` if you think you have "
				                "this properly set up.\n",
				                channel);
			}
			DropForOverflow(instance, client);
			return;
		}
		// The slot id is the source handed to the component, so an update from a client without
		// one is discarded, but only after it has been charged.
		if (!client->HasSlotId())
		{
			return;
		}
		if (auto bags = StateBagsOf(instance); bags.GetRef())
		{
			Form::Apply(instance, *bags, int(client->GetSlotId()), body);
		}
		return;
	}

	if (withinFlood)
	{
		// This limiter governs the print alone: the update is discarded whether or not the warning
		// appears.
		if (limits.warnings.Consume(netId))
		{
			constexpr std::string_view channel = "sbag-update-dropped";
			console::Printf(channel, "Client %s %d sent too many state bag updates and had their updates dropped.\n",
			                client->GetName(), netId);
			PrintLimiterLines(channel, kUpdates);
		}
		return;
	}

	if (!client->IsDropping())
	{
		constexpr std::string_view channel = "sbag-client-flood";
		console::Printf(channel, "Client %s %d got dropped for sending too many state bag value updates.\n",
		                client->GetName(), netId);
		PrintLimiterLines(channel, kFlood);
	}
	DropForOverflow(instance, client);
}

// The checks run on svSync, one packet at a time in queue order, so the
// state bag component sees client updates from one thread.
template<typename Form>
void MoveToSync(ServerInstanceBase* instance, const ClientRef& client, const net::Buffer& buffer)
{
	// The caller's buffer may be gone by the time a queued task runs, so the task takes a copy of
	// it and its own reference to the client.
	auto task = [instance, client, copy = buffer] { HandleOnSync<Form>(instance, client, copy); };
	if (!instance->HasComponent<GameServer>())
	{
		task();
		return;
	}
	CallbackList& sync = instance->GetComponent<GameServer>()->GetCallbackList(LoopId::Sync);
	if (sync.IsOwnerThread())
	{
		task();
		return;
	}
	sync.Add(std::move(task));
}
}

void StateBagPacketHandler::Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer)
{
	MoveToSync<BitForm>(instance, client, buffer);
}

void StateBagPacketHandler::HandleStateBagMessage(ServerInstanceBase* instance, const ClientRef& client,
                                                  const net::Buffer& buffer)
{
	// Runs on the calling thread without queueing, so a caller on a server with a sync loop has to
	// be on that loop already.
	HandleOnSync<BitForm>(instance, client, buffer);
}

void StateBagPacketHandlerV2::Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer)
{
	MoveToSync<ByteForm>(instance, client, buffer);
}

void StateBagPacketHandlerV2::HandleStateBagMessage(ServerInstanceBase* instance, const ClientRef& client,
                                                    const net::Buffer& buffer)
{
	HandleOnSync<ByteForm>(instance, client, buffer);
}
}
