/*
 * Ties a ban list to each server instance and applies it. Creation loads the list, prints what
 * loading reported and sets it as a component, which BansOf then finds for the two paths that use
 * it: BanRefusal looks up a connecting client's identifiers, and ImposeBan adds a ban and kicks
 * the clients it matches. With no list on the instance, BanRefusal refuses nobody and ImposeBan
 * does nothing.
 */
#include "clients/Bans.h"

#include "clients/BanTexts.h"
#include "clients/ClientRegistry.h"
#include "core/GameServer.h"

#include "InitFunction.h"
#include "ServerInstanceBase.h"
#include "console/Console.h"

#include <chrono>
#include <filesystem>

namespace ky
{
namespace
{
constexpr const char* kChannel = "bans";
constexpr const char* kFileName = "bans.json";

// At quit the list has this long to reach its file; what does not is in
// the journal for the next start.
constexpr std::chrono::seconds kQuitWrite{10};

bool CreateBanList(ServerInstanceBase* instance)
{
	std::filesystem::path folder(instance->GetRootPath());
	auto list = MakeRef<BanList>((folder / kFileName).string());
	BanList::Report report = list->Load();
	for (const std::string& line : report.errors)
	{
		console::PrintError(kChannel, "%s\n", line);
	}
	for (const std::string& line : report.warnings)
	{
		console::PrintWarning(kChannel, "%s\n", line);
	}
	for (const std::string& line : report.notes)
	{
		console::Printf(kChannel, "%s\n", line);
	}
	instance->SetComponent(list);
	// The handler's copy of the reference keeps the list alive as long as it stays connected.
	// Flush is given ten seconds at most, after which the quit goes on.
	instance->OnQuitRequested.Connect([list](const std::string&) {
		if (!list->Flush(kQuitWrite))
		{
			console::PrintWarning(kChannel, "The ban list %s is not all written: its journal holds the rest for the "
			                                "next start.\n",
			                      list->GetPath());
		}
	});
	return true;
}

InitFunction g_banList([] { ServerInstanceBase::OnServerCreate.Connect(&CreateBanList, -500); });
}

BanList* BansOf(ServerInstanceBase* instance)
{
	return instance && instance->HasComponent<BanList>() ? instance->GetComponent<BanList>().GetRef() : nullptr;
}

std::optional<std::string> BanRefusal(ServerInstanceBase* instance, const Client& client)
{
	BanList* bans = BansOf(instance);
	if (!bans)
	{
		return std::nullopt;
	}
	auto ban = bans->FindFor(client.GetIdentifiers(), BanClockNow());
	return ban ? std::optional(BanRefusalText(*ban)) : std::nullopt;
}

void ImposeBan(GameServer& server, BanRequest request)
{
	BanList* bans = BansOf(server.GetInstance());
	if (!bans)
	{
		return;
	}
	Ban ban;
	ban.identifiers = std::move(request.identifiers);
	ban.name = std::move(request.name);
	ban.reason = std::move(request.reason);
	ban.since = BanClockNow();
	// Without `seconds`, `until` keeps its default and the ban is for good; with 3600 it ends one
	// hour after `since`.
	if (request.seconds)
	{
		ban.until = ban.since + *request.seconds;
	}
	ban.by = std::move(request.by);

	BanList::Added added = bans->Add(std::move(ban));
	if (!added.ban)
	{
		console::PrintError(kChannel, "Nothing was banned: %s.\n", added.why);
		return;
	}
	// `ban` was moved from above, so it is refilled with the entry the list returned; the texts
	// and the matching below use that one.
	ban = std::move(*added.ban);
	console::Printf(kChannel, "Banned %s\n", DescribeBan(ban));
	SayUnsaved(added.saving, added.why, BanChangeKind::Ban);

	std::string refusal = BanRefusalText(ban);
	server.GetClientRegistry()->ForAllClients([&](const ClientRef& client) {
		for (const std::string& identifier : client->GetIdentifiers())
		{
			if (ban.Holds(identifier))
			{
				server.KickClient(client, request.kickingResource, refusal);
				// Leaves only the lambda for this client: one matching identifier is enough, and a
				// client matching two is kicked once.
				return;
			}
		}
	});
}

void SayUnsaved(BanList::Saving saving, const std::string& why, BanChangeKind kind)
{
	const char* change = kind == BanChangeKind::Ban ? "ban" : "lift";
	if (saving == BanList::Saving::Never)
	{
		console::PrintError(kChannel, "The ban list is not written on this server (%s): %s.\n", why,
		                    kind == BanChangeKind::Ban ? "the ban holds until the server stops"
		                                               : "the file still holds what was lifted");
	}
	else if (saving == BanList::Saving::Late)
	{
		console::PrintError(kChannel, "The %s could not be put in the ban list's journal (%s): it is in force, and "
		                              "reaches the file with the list's next write.\n",
		                    change, why);
	}
}
}
