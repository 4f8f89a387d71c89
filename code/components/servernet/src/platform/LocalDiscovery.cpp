// The announcement goes through the Avahi daemon, Linux's DNS-SD service:
// one service "<host name>._kez._udp.local" with the primary port, made
// once and never withdrawn. The Avahi client runs on a threaded poll of its
// own, which owns the client and its entry group from then on; both live
// for the rest of the process. Without a daemon there is no announcement:
// one warning says so and the server goes on.

#include "platform/LocalDiscovery.h"

#include "console/Console.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <unistd.h>

#include <array>
#include <string>

namespace ky::platform
{
namespace
{
constexpr const char* kServiceType = "_kez._udp";

struct Announcement
{
	std::string name;
	uint16_t port = 0;
	AvahiThreadedPoll* poll = nullptr;
	AvahiEntryGroup* group = nullptr;
	bool warned = false;
};

void Warn(Announcement* announcement, const char* what, int error)
{
	if (!announcement->warned)
	{
		announcement->warned = true;
		console::PrintWarning("net", "The server is not announced on the local network: %s (%s).\n", what,
		                      avahi_strerror(error));
	}
}

void OnGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data)
{
	auto* announcement = static_cast<Announcement*>(data);
	if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
	{
		Warn(announcement, "the service name is taken or refused",
		     avahi_client_errno(avahi_entry_group_get_client(group)));
	}
}

void Publish(AvahiClient* client, Announcement* announcement)
{
	announcement->group = avahi_entry_group_new(client, &OnGroupState, announcement);
	if (!announcement->group)
	{
		Warn(announcement, "no entry group", avahi_client_errno(client));
		return;
	}
	int error = avahi_entry_group_add_service(announcement->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
	                                          AvahiPublishFlags(0), announcement->name.c_str(), kServiceType, nullptr,
	                                          nullptr, announcement->port, nullptr);
	if (error >= 0)
	{
		error = avahi_entry_group_commit(announcement->group);
	}
	if (error < 0)
	{
		Warn(announcement, "the service cannot be added", error);
	}
}

// Called first inside avahi_client_new on the caller's thread, then on the
// poll's thread.
void OnClientState(AvahiClient* client, AvahiClientState state, void* data)
{
	auto* announcement = static_cast<Announcement*>(data);
	if (state == AVAHI_CLIENT_S_RUNNING && !announcement->group)
	{
		Publish(client, announcement);
	}
	else if (state == AVAHI_CLIENT_FAILURE)
	{
		Warn(announcement, "the Avahi daemon went away", avahi_client_errno(client));
	}
}

std::string HostName()
{
	std::array<char, 256> name{};
	if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
	{
		return "localhost";
	}
	return name.data();
}
}

void RegisterLocalDiscovery(uint16_t port)
{
	auto* announcement = new Announcement{HostName(), port};
	announcement->poll = avahi_threaded_poll_new();
	if (!announcement->poll)
	{
		Warn(announcement, "no poll for the Avahi client", AVAHI_ERR_NO_MEMORY);
		delete announcement;
		return;
	}
	int error = 0;
	AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(announcement->poll), AvahiClientFlags(0),
	                                       &OnClientState, announcement, &error);
	if (!client)
	{
		Warn(announcement, "no Avahi daemon runs", error);
		avahi_threaded_poll_free(announcement->poll);
		delete announcement;
		return;
	}
	avahi_threaded_poll_start(announcement->poll);
}
}
