#pragma once

// Why a client leaves: the reason codes scripts see in playerDropped, with
// the resource name and text each one carries.

#include <cstdint>
#include <string_view>

namespace ky
{
enum class DropReason : int
{
	Resource = 1,
	Client = 2,
	Reconnect = 4,
	Timeout = 5,
	TimeoutPending = 6,
	ServerShutdown = 7,
	StateBagOverflow = 8,
	ReliableEventOverflow = 9,
	UnreliableEventOverflow = 10,
	ReliableCommandOverflow = 11,
	ReliableBacklogOverflow = 13,
	LatentBacklogOverflow = 14,
};

struct DropReasonRow
{
	DropReason code;
	std::string_view resource;
	// A printf format where the text carries values; empty when the caller
	// gives the text.
	std::string_view text;
};

inline constexpr std::string_view kServerDropResource = "__kez_internal:server";
inline constexpr std::string_view kClientDropResource = "__kez_internal:client";

inline constexpr DropReasonRow kDropReasons[] = {
    {DropReason::Resource, "", ""},
    {DropReason::Client, kClientDropResource, ""},
    {DropReason::Reconnect, kServerDropResource, "Reconnecting"},
    {DropReason::Timeout, kServerDropResource, "Server->client connection timed out. Last seen %d msec ago."},
    {DropReason::TimeoutPending, kServerDropResource,
     "Server->client connection timed out. Pending commands: %d.\nCommand list:\n%s"},
    {DropReason::ServerShutdown, kServerDropResource, "Server shutting down: %s"},
    {DropReason::StateBagOverflow, kServerDropResource, "Reliable state bag packet overflow."},
    {DropReason::ReliableEventOverflow, kServerDropResource, "Reliable network event overflow."},
    {DropReason::UnreliableEventOverflow, kServerDropResource, "Unreliable network event overflow."},
    {DropReason::ReliableCommandOverflow, kServerDropResource, "Reliable server command overflow."},
    {DropReason::ReliableBacklogOverflow, kServerDropResource,
     "Server->client reliable data overflow: %d bytes not acknowledged."},
    {DropReason::LatentBacklogOverflow, kServerDropResource,
     "Server->client latent event overflow: %d bytes not acknowledged."},
};

constexpr const DropReasonRow& DropReasonOf(DropReason code)
{
	for (const auto& row : kDropReasons)
	{
		if (row.code == code)
		{
			return row;
		}
	}
	return kDropReasons[0];
}
}
