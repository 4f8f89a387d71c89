// The first packet of a new peer: it names the GUID and connection token
// that initConnect handed out, binds the peer to that record, gives the
// client its net id and answers with its connection parameters.

#include "clients/ConnectPacket.h"

#include "clients/ClientRegistry.h"
#include "core/ConstantTime.h"
#include "core/GameModeFlags.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "clients/PostForm.h"
#include "ServerClock.h"
#include "core/ServerGameStatePublic.h"

#include <fmt/printf.h>

namespace ky
{
namespace
{
enum class ConnectError
{
	Token,
	Validation,
	Slot,
};

struct ConnectErrorRow
{
	ConnectError error;
	const char* text;
};

constexpr ConnectErrorRow kConnectErrors[] = {
    {ConnectError::Token, "error Invalid connection token received."},
    {ConnectError::Validation, "error Invalid connection."},
    {ConnectError::Slot, "error Not enough client slot IDs."},
};

const char* TextOf(ConnectError error)
{
	for (const auto& row : kConnectErrors)
	{
		if (row.error == error)
		{
			return row.text;
		}
	}
	return "";
}

std::string Field(const PostMap& fields, const char* key)
{
	auto it = fields.find(key);
	return it == fields.end() ? std::string() : it->second;
}
}

int SlotValueFor(const Client& client, std::string_view gameName)
{
	if (!IsTandem())
	{
		return -1;
	}
	if (IsBigMode())
	{
		return gameName == "gta5" ? 128 : 16;
	}
	return static_cast<int>(client.GetSlotId());
}

void HandleConnectPacket(GameServer* server, NetPeerBase& peer, net::Buffer& buffer)
{
	std::string form(reinterpret_cast<const char*>(buffer.GetBuffer()) + buffer.GetCurOffset(),
	                 buffer.GetRemainingBytes());
	PostMap fields = ParsePostString(form);
	ClientRegistry* registry = server->GetClientRegistry();
	ClientRef client = registry->GetClientByGuid(Field(fields, "guid"));
	if (!client)
	{
		return;
	}

	auto refuse = [&](ConnectError error, bool removeRecord) {
		server->SendOutOfBand(peer.GetAddress(), TextOf(error));
		if (removeRecord)
		{
			registry->RemoveClient(client);
		}
	};

	// A wrong token proves nothing about who holds the record: whoever
	// sent it may know only the GUID, so the record stays.
	if (!EqualInConstantTime(Field(fields, "token"), client->GetConnectionToken()))
	{
		refuse(ConnectError::Token, false);
		return;
	}
	if (!client->GetData("passedValidation"))
	{
		refuse(ConnectError::Validation, true);
		return;
	}

	client->Touch();
	client->SetPeer(peer.GetId(), peer.GetAddress());
	// Entity sync names clients by slot: a client takes one when it binds.
	if (IsTandem() && !client->HasSlotId())
	{
		registry->AssignSlotId(client);
	}
	if (IsTandem() && !client->HasSlotId())
	{
		refuse(ConnectError::Slot, true);
		return;
	}

	uint32_t oldNetId = client->GetNetId();
	bool joining = false;
	if (client->GetNetId() >= 0xFFFF)
	{
		registry->HandleConnectedClient(client);
		joining = true;
	}
	peer.OnConnectAccepted();
	server->ScheduleHeartbeatSoon();

	ClientRef host = registry->GetHost();
	std::string text = fmt::sprintf(" %d %d %d %d %lld", client->GetNetId(), host ? static_cast<int>(host->GetNetId()) : -1,
	                                host ? static_cast<int>(host->GetDevUved()) : -1,
	                                SlotValueFor(*client, server->GetVariable("gamename")),
	                                static_cast<long long>(IsTandem() ? msec().count() : -1));
	net::Buffer reply;
	reply.Write<uint32_t>(1);
	reply.Write(text.data(), text.size());
	client->GetSender().QueuePacket(client->GetPeer(), 0, reply, NetPacketType_Reliable);
	if (auto metrics = client->GetNetworkMetricsSendCallback())
	{
		metrics(client.get(), 0, reply, NetPacketType_Reliable);
	}

	if (joining)
	{
		gscomms_execute_callback_on_main_thread(
		    [registry, client, oldNetId] { registry->OnClientJoining(client, oldNetId); });
		if (IsTandem())
		{
			server->GetInstance()->GetComponent<ServerGameStatePublic>()->SendObjectIds(client, IsBigMode() ? 4 : 64);
		}
	}
}
}
