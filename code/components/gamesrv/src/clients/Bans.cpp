#include "clients/Bans.h"

#include "clients/BanTexts.h"
#include "clients/ClientRegistry.h"
#include "core/GameServer.h"

#include "InitFunction.h"
#include "ServerInstanceBase.h"
#include "console/Console.h"

#include <filesystem>

namespace ky
{
namespace
{
constexpr const char* kChannel = "bans";
constexpr const char* kFileName = "bans.json";

bool CreateBanList(ServerInstanceBase* instance)
{
	std::filesystem::path folder(instance->GetRootPath());
	auto list = MakeRef<BanList>((folder / kFileName).string());
	if (auto problem = list->Load())
	{
		console::PrintError(kChannel, "Could not read the ban list %s: %s. The server starts with no bans.\n",
		                    list->GetPath(), *problem);
	}
	instance->SetComponent(list);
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
	if (request.seconds)
	{
		ban.until = ban.since + *request.seconds;
	}
	ban.by = std::move(request.by);

	std::string saveError;
	ban = bans->Add(std::move(ban), &saveError);
	console::Printf(kChannel, "Banned %s\n", DescribeBan(ban));
	if (!saveError.empty())
	{
		console::PrintError(kChannel, "The ban list could not be saved (%s): the ban holds until the server stops.\n",
		                    saveError);
	}

	std::string refusal = BanRefusalText(ban);
	server.GetClientRegistry()->ForAllClients([&](const ClientRef& client) {
		for (const std::string& identifier : client->GetIdentifiers())
		{
			if (ban.Holds(identifier))
			{
				server.KickClient(client, request.kickingResource, refusal);
				return;
			}
		}
	});
}
}
