// Connectionless datagrams on the game UDP sockets. Four 0xFF bytes, a
// command word, one blank or line feed, the arguments; the answer is four
// 0xFF bytes and text. getinfo and getstatus answer server browsers, rcon
// runs a console command for an administrator who knows `rcon_password`.
// Everything else goes to the instance's raw interceptors (the core's part).
//
// Threads: every handler runs on svNetwork, where the datagram arrived; an
// rcon command runs on svMain and its answer goes back through svNetwork.
// Each sender is held to a per-address limit (getinfo, getstatus, rcon,
// and its own wrong rcon passwords), trusted proxies excepted.

#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "core/GameServerParts.h"

#include "clients/ClientRegistry.h"
#include "clients/UnmappedAddress.h"
#include "core/ConstantTime.h"
#include "NameHash.h"
#include "queries/OutOfBandRequest.h"
#include "clients/PlayerNames.h"
#include "console/PrintCapture.h"
#include "ProxyAddress.h"
#include "core/RateLimits.h"

#include "enet/Socket.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "console/SecretSettings.h"
#include "console/SecretValues.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace ky
{
namespace
{
// The longest text one datagram carries after its prefix.
constexpr size_t kMaximumReplyText = enet::ENET_SOCKET_MAXIMUM_DATAGRAM - kOutOfBandPrefix.size();

enum class InfoValue
{
	Setting,
	Clients,
	Challenge,
	Fixed,
};

struct InfoField
{
	const char* key;
	InfoValue kind;
	// The setting's name, or the fixed text.
	const char* source;
};

constexpr InfoField kInfoFields[] = {
	{"sv_maxclients", InfoValue::Setting, "sv_maxclients"},
	{"clients", InfoValue::Clients, ""},
	{"challenge", InfoValue::Challenge, ""},
	{"gamename", InfoValue::Fixed, "QuovanServer"},
	{"protocol", InfoValue::Fixed, "4"},
	{"hostname", InfoValue::Setting, "sv_hostname"},
	{"gametype", InfoValue::Setting, "gametype"},
	{"mapname", InfoValue::Setting, "mapname"},
	{"iv", InfoValue::Setting, "sv_infoVersion"},
};

bool Admit(GameServer* server, const char* limit, const net::PeerAddress& from)
{
	if (IsProxyAddress(from))
	{
		return true;
	}
	auto& store = *server->GetInstance()->GetComponent<PeerAddressRateLimiterStore>();
	return LimiterOf(store, RateLimitNamed(limit))->Consume(from);
}

std::string ConnectedCount(GameServer* server)
{
	return std::to_string(server->GetClientRegistry()->GetConnectedClientCount());
}

void SendInfo(GameServer* server, const net::PeerAddress& from, std::string_view args)
{
	if (!Admit(server, "getinfo", from))
	{
		return;
	}
	std::string reply = "infoResponse\n";
	for (const InfoField& field : kInfoFields)
	{
		reply += '\\';
		reply += field.key;
		reply += '\\';
		switch (field.kind)
		{
			case InfoValue::Setting:
				reply += server->GetVariable(field.source);
				break;
			case InfoValue::Clients:
				reply += ConnectedCount(server);
				break;
			case InfoValue::Challenge:
				reply += FirstWord(args);
				break;
			case InfoValue::Fixed:
				reply += field.source;
				break;
		}
	}
	server->SendOutOfBand(from, reply);
}

void SendStatus(GameServer* server, const net::PeerAddress& from, std::string_view)
{
	if (!Admit(server, "getstatus", from))
	{
		return;
	}
	auto context = server->GetInstance()->GetComponent<console::Context>();

	std::string header = "statusResponse\n\\sv_maxclients\\" + server->GetVariable("sv_maxclients") +
	                     "\\clients\\" + ConnectedCount(server) + "\n";
	std::string settings;
	context->GetVariableManager()->ForAllVariables(
	    [&settings](const std::string& name, int, const ConsoleVariableManager::EntryPtr& entry) {
		    if (!console::IsSecretSetting(name) && !console::GivesAServerSecretAValue(entry->GetValueString()))
		    {
			    settings += "\\" + name + "\\" + entry->GetValueString();
		    }
	    },
	    ConVar_ServerInfo);

	// Player lines are cut where the reply would no longer fit a datagram.
	std::string players;
	if (server->GetVariable("sv_returnClientsListInGetStatus") == "true")
	{
		size_t room = kMaximumReplyText - std::min(kMaximumReplyText, header.size() + settings.size());
		bool full = false;
		server->GetClientRegistry()->ForAllClients([&](const ClientRef& client) {
			if (full || !client->HasConnected())
			{
				return;
			}
			std::string line = "0 0 \"" + StatusLineName(client->GetName()) + "\"\n";
			if (players.size() + line.size() > room)
			{
				full = true;
				return;
			}
			players += line;
		});
	}
	server->SendOutOfBand(from, header + players + settings);
}

// Each piece a "print " datagram of its own, in order; long output is cut
// at line ends where it can be.
void SendPrint(GameServer* server, const net::PeerAddress& to, std::string_view output)
{
	constexpr std::string_view kPrint = "print ";
	constexpr size_t kPiece = kMaximumReplyText - kPrint.size();
	do
	{
		size_t length = std::min(kPiece, output.size());
		if (length < output.size())
		{
			size_t lineEnd = output.rfind('\n', length - 1);
			if (lineEnd != std::string_view::npos)
			{
				length = lineEnd + 1;
			}
		}
		server->SendOutOfBand(to, std::string(kPrint) + std::string(output.substr(0, length)));
		output.remove_prefix(length);
	} while (!output.empty());
}

// svMain: the command with everything it prints on this thread captured
// and sent back, also when it throws.
void RunCapturedRconCommand(const fwRefContainer<GameServer>& server, const net::PeerAddress& from,
                            const std::string& command)
{
	std::string output;
	console::Printf("rcon", "Rcon from %s\n%s\n", from.ToString(), command);
	try
	{
		ScopedPrintListener listener([&output](std::string_view message) { output += message; });
		ScopedPrintFilter filter([](std::string& channel, std::string_view) { channel = "rcon/" + channel; });
		auto context = server->GetInstance()->GetComponent<console::Context>();
		context->ExecuteBuffer();
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		context->AddToBuffer(command + "\n");
		context->ExecuteBuffer();
	}
	catch (const std::exception&)
	{
		// What was captured so far still goes back.
	}
	SendPrint(server.GetRef(), from, output);
}

void RunRcon(GameServer* server, const net::PeerAddress& from, std::string_view args)
{
	if (!Admit(server, "rcon", from))
	{
		return;
	}
	auto request = ParseRcon(args);
	if (!request)
	{
		return;
	}
	std::string password(request->password);
	std::string command(request->command);

	std::string expected = server->GetVariable("rcon_password");
	if (expected.empty())
	{
		server->SendOutOfBand(from, "print The server must set rcon_password to be able to use this command.\n");
		return;
	}
	// The right password is answered whatever others sent: failures are
	// counted per sender, and only its own further wrong ones are held
	// back, so that a guesser gets no answer and leaves no console line.
	if (!EqualInConstantTime(password, expected))
	{
		if (!Admit(server, "rconFailure", from))
		{
			return;
		}
		console::PrintWarning("rcon", "Wrong rcon password from %s.\n", from.ToString());
		server->SendOutOfBand(from, "print Invalid password.\n");
		return;
	}

	fwRefContainer<GameServer> holder(server);
	auto task = [holder, from, command] { RunCapturedRconCommand(holder, from, command); };
	CallbackList& main = server->GetCallbackList(LoopId::Main);
	if (main.IsOwnerThread())
	{
		task();
		return;
	}
	main.Add(std::move(task));
}

struct OutOfBandCommand
{
	uint32_t hash;
	void (*handle)(GameServer*, const net::PeerAddress&, std::string_view args);
};

constexpr OutOfBandCommand kCommands[] = {
	{HashName("getinfo", NameCase::AsWritten), &SendInfo},
	{HashName("getstatus", NameCase::AsWritten), &SendStatus},
	{HashName("rcon", NameCase::AsWritten), &RunRcon},
};

class OutOfBandQueries final : public OutOfBandPart
{
public:
	explicit OutOfBandQueries(GameServer& server) : m_server(server) {}

	std::optional<bool> Answer(const uint8_t* data, size_t length, const net::PeerAddress& mappedFrom) override
	{
		auto request = ParseOutOfBand(std::string_view(reinterpret_cast<const char*>(data), length));
		if (!request)
		{
			return std::nullopt;
		}
		const net::PeerAddress from = Unmapped(mappedFrom);
		if (request->word.empty())
		{
			return true;
		}
		uint32_t hash = HashName(request->word, NameCase::AsWritten);
		for (const OutOfBandCommand& command : kCommands)
		{
			if (command.hash == hash)
			{
				command.handle(&m_server, from, request->args);
				return true;
			}
		}
		return false;
	}

private:
	GameServer& m_server;
};

const GameServerPartRegistration g_outOfBand(GameServerPartOrder::Queries, [](GameServer& server) {
	server.SetOutOfBand(std::make_unique<OutOfBandQueries>(server));
});
}
}
