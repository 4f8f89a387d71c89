// The HTTP half of getting in: initConnect admits a player (ticket, room,
// the ban list, playerConnecting and its deferrals) and hands out the connection token
// the game channel asks for; getEndpoints, submitCard and getDeferState
// serve the client meanwhile (getConfiguration is the files'). Fields and answers are in
// docs/protocol.md.

#include "clients/Bans.h"
#include "clients/ClientDeferral.h"
#include "clients/ClientMethodRegistry.h"
#include "clients/ClientRegistry.h"
#include "core/ConstantTime.h"
#include "clients/DropReasons.h"
#include "core/GameModeFlags.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "clients/IdentityProviders.h"
#include "clients/PlayerNames.h"
#include "clients/UnmappedAddress.h"

#include "Resource.h"
#include "ResourceCallbackComponent.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"

#include "InitFunction.h"
#include "console/ConVar.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <botan/auto_rng.h>
#include <botan/hex.h>
#include <botan/mac.h>
#include <fmt/printf.h>
#include <msgpack.hpp>

#include <algorithm>
#include <memory>

namespace ky
{
namespace
{
using nlohmann::json;
using JsonReply = ClientMethodRegistry::JsonReply;

// The slots the client registry has in each mode.
constexpr int kMaxClientsOutsideBigMode = 128;
constexpr int kMaxClientsInBigMode = 2048;
constexpr int kDefaultMaxClients = 48;
constexpr int kNetlibVersion = 2;
constexpr const char* kDefaultKickReason = "Resource prevented connection.";

// Settings of the most recently created instance, read without a lock.
struct HandshakeSettings
{
	std::unique_ptr<ConVar<std::string>> secret;
	std::unique_ptr<ConVar<bool>> lan;
	std::unique_ptr<ConVar<int>> maxClients;
	std::unique_ptr<ConVar<std::string>> enforcedGameBuild;
};

// The hex HMAC-SHA256 of "<guid>\n<name>" under the secret.
std::string ExpectedTicket(const std::string& secret, const std::string& guid, const std::string& name)
{
	auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
	mac->set_key(reinterpret_cast<const uint8_t*>(secret.data()), secret.size());
	mac->update(guid + "\n" + name);
	return Botan::hex_encode(mac->final(), false);
}

std::string MakeConnectionToken()
{
	Botan::AutoSeeded_RNG rng;
	return Botan::hex_encode(rng.random_vec(16), false);
}

void ReplyError(const JsonReply& reply, const std::string& message)
{
	reply(json{{"error", message}});
	reply(nullptr);
}

// One initConnect waiting for its deferral. svMain only, apart from the
// cancel handler, which queues its clearing there.
struct PendingConnection
{
	JsonReply reply;
	std::shared_ptr<ClientDeferral> deferral;
	ClientRef client;
	json final;
	bool finished = false;

	void Finish()
	{
		finished = true;
		reply = nullptr;
		deferral.reset();
	}
};

void Accept(const std::shared_ptr<PendingConnection>& pending)
{
	// A player whose drop was asked for (a script dropped it while it
	// connects, its GUID came back) is refused by its drop, with the reason.
	if (pending->finished || pending->client->IsDropping())
	{
		return;
	}
	json handover = json::object();
	if (pending->deferral)
	{
		for (const auto& [key, text] : pending->deferral->GetHandoverData())
		{
			json value = json::parse(text, nullptr, false);
			if (!value.is_discarded())
			{
				handover[key] = std::move(value);
			}
		}
	}
	json final = pending->final;
	final["handover"] = std::move(handover);
	pending->client->SetData("passedValidation", true);
	if (pending->reply)
	{
		pending->reply(final);
		pending->reply(nullptr);
	}
	pending->Finish();
}

void MarkRefused(Client& client, const std::string& reason)
{
	client.SetData("rejectionReason", reason);
	// A refused player never comes to the game channel: its record goes at
	// the next time-out pass instead of holding a place for two minutes.
	client.SetData("canBeDead", true);
}

void Reject(const std::shared_ptr<PendingConnection>& pending, const std::string& reason)
{
	if (pending->finished)
	{
		return;
	}
	MarkRefused(*pending->client, reason);
	if (pending->reply)
	{
		ReplyError(pending->reply, reason);
	}
	pending->Finish();
}

std::string PackConnectingArguments(const std::string& name, const std::string& kickReasonSetter,
                                    const std::map<std::string, std::string>& callbacks)
{
	auto packReference = [](msgpack::packer<msgpack::sbuffer>& packer, const std::string& reference) {
		packer.pack_ext(reference.size(), 11);
		packer.pack_ext_body(reference.data(), reference.size());
	};
	msgpack::sbuffer buffer;
	msgpack::packer<msgpack::sbuffer> packer(buffer);
	packer.pack_array(3);
	packer.pack(name);
	packReference(packer, kickReasonSetter);
	packer.pack_map(callbacks.size());
	for (const auto& [method, reference] : callbacks)
	{
		packer.pack(method);
		packReference(packer, reference);
	}
	return std::string(buffer.data(), buffer.size());
}

// svMain: raises playerConnecting and settles what it decided.
void RaisePlayerConnecting(ServerInstanceBase* instance, const std::shared_ptr<PendingConnection>& pending)
{
	// The player's request may have been cancelled before this ran: its
	// clearing comes from the connection's own loop, in no set order.
	if (pending->finished)
	{
		return;
	}
	auto manager = instance->GetComponent<ResourceManager>();
	auto kickReason = std::make_shared<std::string>();
	std::string setter = manager->GetComponent<ResourceCallbackComponent>()->CreateCallback(
	    [kickReason](const msgpack::object_handle& arguments) {
		    const msgpack::object& list = arguments.get();
		    if (list.type == msgpack::type::ARRAY && list.via.array.size > 0 &&
		        list.via.array.ptr[0].type == msgpack::type::STR)
		    {
			    *kickReason = list.via.array.ptr[0].as<std::string>();
		    }
	    });

	auto deferral = pending->deferral;
	std::string payload = PackConnectingArguments(pending->client->GetName(), setter, deferral->GetCallbacks());
	bool allowed = manager->GetComponent<ResourceEventManagerComponent>()->TriggerEvent(
	    "playerConnecting", payload, fmt::sprintf("internal-net:%d", pending->client->GetNetId()));
	// The reason is read once, now: a later call would change nothing.
	manager->GetComponent<ResourceCallbackComponent>()->ReleaseCallback(setter);

	deferral->MarkReady();
	if (!allowed || !kickReason->empty())
	{
		Reject(pending, kickReason->empty() ? std::string(kDefaultKickReason) : *kickReason);
	}
	else if (deferral->IsEmpty())
	{
		Accept(pending);
	}
}

void InitConnect(ServerInstanceBase* instance, const HandshakeSettings& settings, const PostMap& fields,
                 const fwRefContainer<net::HttpRequest>& request, const JsonReply& reply)
{
	auto name = fields.find("name");
	auto guid = fields.find("guid");
	if (name == fields.end() || guid == fields.end())
	{
		ReplyError(reply, "Missing name or guid.");
		return;
	}
	if (HasControlCharacters(name->second))
	{
		ReplyError(reply, "Player names may not hold control characters.");
		return;
	}

	if (!settings.lan->GetValue())
	{
		const std::string secret = settings.secret->GetValue();
		if (secret.empty())
		{
			ReplyError(reply, "This server accepts no tickets: sv_secret is not set.");
			return;
		}
		auto ticket = fields.find("ticket");
		if (ticket == fields.end() || !EqualInConstantTime(ticket->second, ExpectedTicket(secret, guid->second, name->second)))
		{
			ReplyError(reply, "Invalid ticket.");
			return;
		}
	}

	auto registry = instance->GetComponent<ClientRegistry>();
	auto* server = instance->GetComponent<GameServer>().GetRef();
	if (ClientRef previous = registry->GetClientByGuid(guid->second))
	{
		// The new record takes the GUID at once; the old one's drop removes
		// only itself.
		const auto& row = DropReasonOf(DropReason::Reconnect);
		server->DropClientWithReason(previous, std::string(row.resource), static_cast<int>(row.code),
		                             std::string(row.text));
	}

	// initConnect runs on a pool of threads: the room is checked and taken
	// in one step.
	ClientRef client =
	    registry->MakeClientWithin(guid->second, static_cast<size_t>(std::max(settings.maxClients->GetValue(), 0)));
	if (!client)
	{
		ReplyError(reply, "This server is full.");
		return;
	}
	std::string host = request->GetRemoteAddress().GetHost();
	client->SetName(name->second);
	client->SetTcpEndPoint(Unmapped(request->GetRemoteAddress()).ToString());
	// Scripts name the player by this id from playerConnecting on.
	registry->GiveTemporaryNetId(client);
	RunIdentityProviders(*client, fields, host);
	// Checked against every identifier the providers gave, before any
	// resource hears of the player.
	if (auto refusal = BanRefusal(instance, *client))
	{
		MarkRefused(*client, *refusal);
		ReplyError(reply, *refusal);
		return;
	}
	std::string token = MakeConnectionToken();
	client->SetConnectionToken(token);
	client->Touch();

	auto pending = std::make_shared<PendingConnection>();
	pending->reply = reply;
	pending->client = client;
	pending->final = json{{"token", token}, {"netlibVersion", kNetlibVersion}};
	pending->deferral = std::make_shared<ClientDeferral>(instance, client);
	client->SetData("deferralPtr", std::weak_ptr<ClientDeferral>(pending->deferral));

	std::weak_ptr<PendingConnection> weak = pending;
	auto onMain = [weak](auto&& action) {
		return [weak, action](auto&&... arguments) {
			if (auto held = weak.lock())
			{
				action(held, arguments...);
			}
		};
	};
	auto& deferral = *pending->deferral;
	deferral.acceptCallback = onMain([](const std::shared_ptr<PendingConnection>& held) { Accept(held); });
	deferral.rejectCallback = onMain(
	    [](const std::shared_ptr<PendingConnection>& held, const std::string& reason) { Reject(held, reason); });
	deferral.messageCallback = onMain([](const std::shared_ptr<PendingConnection>& held, const std::string& text) {
		if (held->reply)
		{
			// A player waits as long as the resources take: while its request
			// is open it does not time out.
			held->client->Touch();
			held->reply(json{{"defer", true}, {"message", text.empty() ? json(nullptr) : json(text)}, {"deferVersion", 2}});
		}
	});
	deferral.cardCallback = onMain([token](const std::shared_ptr<PendingConnection>& held, const std::string& card) {
		if (held->reply)
		{
			held->reply(json{{"defer", true}, {"card", card}, {"token", token}, {"deferVersion", 2}});
		}
	});

	// A player who gives up releases the reply and the deferral; the record
	// stays until it times out or the GUID comes back.
	request->SetCancelHandler([pending] {
		gscomms_execute_callback_on_main_thread([pending] {
			if (!pending->finished)
			{
				pending->client->SetData("canBeDead", true);
			}
			pending->Finish();
		});
	});
	gscomms_execute_callback_on_main_thread([instance, pending] { RaisePlayerConnecting(instance, pending); });
}

void SubmitCard(ServerInstanceBase* instance, const PostMap& fields, const JsonReply& reply)
{
	auto data = fields.find("data");
	auto token = fields.find("token");
	if (data == fields.end() || token == fields.end())
	{
		ReplyError(reply, "fields missing");
		return;
	}
	ClientRef client =
	    instance->GetComponent<ClientRegistry>()->GetClientByConnectionTokenHash(ConnectionTokenHash(token->second));
	if (!client || !EqualInConstantTime(client->GetConnectionToken(), token->second))
	{
		ReplyError(reply, "no client");
		return;
	}
	if (std::weak_ptr<ClientDeferral> weak = DeferralOf(*client); !weak.expired())
	{
		// The deferral belongs to svMain: its answer callback is read there.
		gscomms_execute_callback_on_main_thread([weak, answer = data->second] {
			auto deferral = weak.lock();
			if (deferral && deferral->cardResponseCallback)
			{
				deferral->cardResponseCallback(answer);
			}
		});
	}
	reply(json{{"result", "ok"}});
	reply(nullptr);
}

bool AddConnectMethods(ServerInstanceBase* instance)
{
	auto context = instance->GetComponent<console::Context>();
	auto settings = std::make_shared<HandshakeSettings>();
	settings->secret = std::make_unique<ConVar<std::string>>(context.GetRef(), "sv_secret", ConVar_None, "");
	settings->lan = std::make_unique<ConVar<bool>>(context.GetRef(), "sv_lan", ConVar_None, false);
	settings->maxClients =
	    std::make_unique<ConVar<int>>(context.GetRef(), "sv_maxClients", ConVar_ServerInfo, kDefaultMaxClients);
	// What the ready line, getinfo and the info endpoints advertise is what
	// is admitted: the setting holds only slots the mode has (set before any
	// subsystem attached, big mode is known here). A value taken before the
	// range was set gives way to the default; the configuration's line that
	// set it says so when it runs again.
	auto slots = settings->maxClients->GetHelper();
	slots->SetConstraints(1, IsBigMode() ? kMaxClientsInBigMode : kMaxClientsOutsideBigMode);
	if (!slots->InRange(slots->GetValue()))
	{
		slots->SetValue(kDefaultMaxClients);
	}
	// Read-only: only the command line and the start-up configuration set
	// it, before the sync trees and the resource constraints read it.
	settings->enforcedGameBuild = std::make_unique<ConVar<std::string>>(
	    context.GetRef(), "sv_enforceGameBuild", ConVar_ServerInfo | ConVar_ReadOnly, "1604", EnforcedGameBuildVariable());

	auto methods = instance->GetComponent<ClientMethodRegistry>();
	methods->AddHandler("initConnect", ClientMethodRegistry::JsonMethod(
	                                       [instance, settings](const PostMap& fields, const auto& request, const auto& reply) {
		                                       InitConnect(instance, *settings, fields, request, reply);
	                                       }));
	methods->AddHandler("getEndpoints", ClientMethodRegistry::JsonMethod([](const PostMap&, const auto&, const auto& reply) {
		                    reply(json::array());
		                    reply(nullptr);
	                    }));
	methods->AddHandler("submitCard", ClientMethodRegistry::JsonMethod(
	                                      [instance](const PostMap& fields, const auto&, const auto& reply) {
		                                      SubmitCard(instance, fields, reply);
	                                      }));
	return true;
}

bool AddStateMethods(ServerInstanceBase* instance)
{
	auto methods = instance->GetComponent<ClientMethodRegistry>();
	methods->AddHandler("getDeferState", ClientMethodRegistry::JsonMethod([](const PostMap&, const auto&, const auto& reply) {
		                    ReplyError(reply, "This server does not support legacy deferrals.");
	                    }));
	return true;
}

InitFunction g_connectMethods([] {
	ServerInstanceBase::OnServerCreate.Connect(&AddConnectMethods, 50);
	ServerInstanceBase::OnServerCreate.Connect(&AddStateMethods, 5000);
});
}
}
