#include "messages/ClientPacketHandlers.h"

#include "clients/DropReasons.h"
#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "core/PackedArguments.h"
#include "console/PrintCapture.h"
#include "clients/PlayerNames.h"
#include "messages/PlayerCommandOutput.h"
#include "core/RateLimits.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "clients/ServerEventComponent.h"

#include "console/ConsoleCommandManager.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/Tokenizer.h"
#include "se/Security.h"

#include <fmt/printf.h>

#include <string>
#include <vector>

namespace ky
{
namespace
{
using NetIdLimiter = KeyedRateLimiter<uint32_t, 0>;

struct Limiters
{
	NetIdLimiter* rate;
	NetIdLimiter* flood;
	NetIdLimiter* size;
};

// Made by the first packet with that server's console context and kept for
// the process, as the settings it made are. The limiters are asked for at
// each packet so that a changed setting applies.
NetIdRateLimiterStore& StoreOf(ServerInstanceBase* instance)
{
	static auto* store = new NetIdRateLimiterStore(instance->GetComponent<console::Context>().GetRef());
	return *store;
}

Limiters LimitersOf(ServerInstanceBase* instance, const char* rate, const char* flood, const char* size)
{
	auto& store = StoreOf(instance);
	return {LimiterOf(store, RateLimitNamed(rate)), LimiterOf(store, RateLimitNamed(flood)),
	        LimiterOf(store, RateLimitNamed(size))};
}

void Drop(ServerInstanceBase* instance, const ClientRef& client, DropReason reason, const std::string& text)
{
	instance->GetComponent<GameServer>()->DropClientWithReason(client, std::string(kServerDropResource),
	                                                           static_cast<int>(reason), text);
}

// False when the packet goes no further: silently while the flood limit
// holds, with a drop once it is empty too.
bool PassesRate(ServerInstanceBase* instance, const ClientRef& client, const Limiters& limiters, DropReason reason)
{
	uint32_t id = client->GetNetId();
	if (limiters.rate->Consume(id, 1.0))
	{
		return true;
	}
	if (!limiters.flood->Consume(id, 1.0))
	{
		Drop(instance, client, reason, std::string(DropReasonOf(reason).text));
	}
	return false;
}

std::string ReadText(net::Buffer& buffer, size_t length)
{
	std::string text(length, '\0');
	buffer.Read(text.data(), length);
	return text;
}

ResourceEventManagerComponent* EventsOf(ServerInstanceBase* instance)
{
	return instance->GetComponent<ResourceManager>()->GetComponent<ResourceEventManagerComponent>().GetRef();
}

// The command's word as the operator is shown it: one line, and short.
std::string CommandWord(const std::string& line)
{
	constexpr size_t kShownBytes = 64;
	ProgramArguments words = console::Tokenize(line);
	return words.Count() == 0 ? std::string() : StatusLineName(std::string_view(words[0]).substr(0, kShownBytes));
}

// The fallback event may not be connected while svMain fires it, so the
// handler is made there, by the first command that reaches svMain.
ServerCommandPacketHandler& CommandHandlerOf(ServerInstanceBase* instance)
{
	static auto* handler = new ServerCommandPacketHandler(instance);
	return *handler;
}
}

ServerCommandPacketHandler::ServerCommandPacketHandler(ServerInstanceBase* instance) : m_instance(instance)
{
	auto* commands = instance->GetComponent<console::Context>()->GetCommandManager();
	commands->FallbackEvent.Connect(
	    [this](const std::string& name, const ProgramArguments& arguments, const std::string&) {
		    return OnScriptCommand(name, arguments.GetArguments());
	    },
	    -100);
	commands->FallbackEvent.Connect(
	    [this](const std::string&, const ProgramArguments&, const std::string& context) {
		    return OnClientCommand(context);
	    },
	    99999);
}

bool ServerCommandPacketHandler::OnScriptCommand(const std::string& name, const std::vector<std::string>& arguments)
{
	if (!seGetCurrentContext()->CheckPrivilege(se::Object{"command." + name}))
	{
		return true;
	}
	return EventsOf(m_instance)->TriggerEvent("rconCommand", PackedArguments(name, arguments));
}

bool ServerCommandPacketHandler::OnClientCommand(const std::string& context)
{
	if (context.empty())
	{
		return true;
	}
	return EventsOf(m_instance)->TriggerEvent("__kez_internal:commandFallback", PackedArguments(m_rawCommand),
	                                          "internal-net:" + context);
}

void ServerCommandPacketHandler::Run(const ClientRef& client, const std::string& line)
{
	auto scope = client->EnterPrincipalScope();
	const std::string netId = std::to_string(client->GetNetId());
	m_rawCommand = line;
	PlayerCommandOutput output(fmt::sprintf("Player %s (id %s)", StatusLineName(client->GetName()), netId),
	                           CommandWord(line));
	{
		// The filter sees each print's channel, and the listener then its
		// text, unless an operator's filter dropped the print.
		std::string channelOfPrint;
		// The answer goes out while both hooks are still in place, so what
		// sending it prints is the client's too.
		ScopedPrintListener listener([&](std::string_view text) { output.Add(channelOfPrint, text); });
		ScopedPrintFilter filter([&](std::string& channel, std::string_view) {
			channelOfPrint = channel;
			channel = fmt::sprintf("forward:%s/%s", netId, channel);
		});
		m_instance->GetComponent<console::Context>()->GetCommandManager()->Invoke(line, netId);
		m_rawCommand.clear();
		std::string answer = PackedArguments(output.ForPlayer());
		m_instance->GetComponent<ServerEventComponent>()->TriggerClientEvent("__kez_internal:serverPrint",
		                                                                    answer.data(), answer.size(), client->GetNetId());
	}
	for (const auto& print : output.ForOperator())
	{
		console::Printf(print.channel, "%s", print.text);
	}
}

void ServerCommandPacketHandler::Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer)
{
	auto limiters = LimitersOf(instance, "netCommand", "netCommandFlood", "netCommandSize");
	if (!PassesRate(instance, client, limiters, DropReason::ReliableCommandOverflow))
	{
		return;
	}
	if (!buffer.CanRead(2))
	{
		return;
	}
	uint16_t length = buffer.Read<uint16_t>();
	// The line and the word after it.
	if (!buffer.CanRead(size_t(length) + 4))
	{
		return;
	}
	if (!limiters.size->Consume(client->GetNetId(), length))
	{
		Drop(instance, client, DropReason::ReliableCommandOverflow,
		     fmt::sprintf("Reliable server command size overflow: %s", ReadText(buffer, length)));
		return;
	}
	if (length == 0)
	{
		return;
	}
	std::string line = ReadText(buffer, length);
	buffer.Read<uint32_t>();

	auto task = [instance, client, line] { CommandHandlerOf(instance).Run(client, line); };
	if (!instance->HasComponent<GameServer>())
	{
		task();
		return;
	}
	instance->GetComponent<GameServer>()->GetCallbackList(LoopId::Main).Add(std::move(task));
}

void ServerEventPacketHandler::Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer)
{
	auto limiters = LimitersOf(instance, "netEvent", "netEventFlood", "netEventSize");
	if (!PassesRate(instance, client, limiters, DropReason::ReliableEventOverflow))
	{
		return;
	}
	if (!buffer.CanRead(2))
	{
		return;
	}
	uint16_t length = buffer.Read<uint16_t>();
	if (length < 2)
	{
		return;
	}
	// A name longer than the packet reads as empty, but its declared length
	// still counts against the size limit.
	std::string name;
	if (buffer.CanRead(length - 1u))
	{
		name = ReadText(buffer, length - 1u);
	}
	if (buffer.CanRead(1))
	{
		buffer.Read<uint8_t>();
	}
	std::string payload = ReadText(buffer, buffer.GetRemainingBytes());
	if (!limiters.size->Consume(client->GetNetId(), double(length - 1u + payload.size())))
	{
		Drop(instance, client, DropReason::ReliableEventOverflow,
		     fmt::sprintf("Reliable network event size overflow: %s", name));
		return;
	}
	EventsOf(instance)->QueueEvent(name, payload, "net:" + std::to_string(client->GetNetId()));
}
}
