// Players' commands and events through the router: the parsing edge cases,
// the per-client limits and their drops, and a command's way through the
// console to the fallback events and back to the client as serverPrint.
// svMain never starts here, and its list belongs to the test's thread, so a
// command runs at once inside the receipt.

#include "BareInstance.h"
#include "FixedPeer.h"
#include "core/GameServer.h"
#include "messages/HandlerMapComponent.h"
#include "NameHash.h"
#include "RecordingServer.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "clients/ServerEventComponent.h"
#include "SlowLimits.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "se/Security.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// The first four bytes of a packet are this hash of the name as written. A change of case gives
// another type, which the lower-case row among the malformed packets relies on.
static_assert(ky::HashName("msgServerCommand", ky::NameCase::AsWritten) == 0xB18D4FC4 && ky::HashName("msgServerEvent", ky::NameCase::AsWritten) == 0xFA776E18);

// Flattens a msgpack array into one line: strings are joined by spaces and a nested array becomes
// a bracketed list, so ["granted", ["big", "world"]] reads "granted [big,world]" and an empty
// inner array "[]". Any other element, such as a number, throws in the conversion.
std::string Unpacked(const std::string& payload)
{
	// The objects visited below live in the handle's memory, so it has to outlast the loop.
	auto handle = msgpack::unpack(payload.data(), payload.size());
	std::string text;
	for (const auto& value : handle.get().as<std::vector<msgpack::object>>())
	{
		if (value.type == msgpack::type::ARRAY)
		{
			std::string inner;
			for (const auto& word : value.as<std::vector<std::string>>())
			{
				inner += (inner.empty() ? "" : ",") + word;
			}
			text += (text.empty() ? "[" : " [") + inner + "]";
		}
		else
		{
			text += (text.empty() ? "" : " ") + value.as<std::string>();
		}
	}
	return text;
}

// Client events are recorded as "event target: arguments".
class RecordingEvents final : public ky::ServerEventComponent
{
public:
	void TriggerClientEvent(const std::string& eventName, const void* data, size_t size,
	                        std::optional<uint32_t> target) override
	{
		// TakeSent empties the list under the same mutex.
		std::lock_guard lock(mutex);
		sent.push_back(eventName + " " + (target ? std::to_string(*target) : "all") + ": " +
		               Unpacked(std::string(static_cast<const char*>(data), size)));
	}

	std::mutex mutex;
	std::vector<std::string> sent;
};

// Two bytes in the machine's own order. Values above 65535 would wrap, so 65535 is the largest
// length a test can declare.
std::string U16(size_t value)
{
	uint16_t narrow = uint16_t(value);
	return std::string(reinterpret_cast<const char*>(&narrow), 2);
}

std::vector<uint8_t> Message(const char* name, const std::string& body)
{
	uint32_t type = ky::HashName(name, ky::NameCase::AsWritten);
	std::vector<uint8_t> bytes(4);
	std::memcpy(bytes.data(), &type, 4);
	bytes.insert(bytes.end(), body.begin(), body.end());
	return bytes;
}

// The line is preceded by its length and followed by four bytes that the handler requires but that
// are not part of the line; a packet with only three there is ignored.
std::vector<uint8_t> Command(const std::string& line)
{
	return Message("msgServerCommand", U16(line.size()) + line + std::string(4, '\0'));
}

// The declared length counts the zero after the name, so "probe:ping" is sent as 11. The payload
// has no length of its own and runs to the end of the packet.
std::vector<uint8_t> Event(const std::string& name, const std::string& payload)
{
	return Message("msgServerEvent", U16(name.size() + 1) + name + '\0' + payload);
}

class ClientPacketHandlers : public ::testing::Test
{
protected:
	// Runs once for the whole suite. The instance, the server and the listeners are shared by its
	// tests, so whatever one test leaves behind is there for the next unless it is taken away.
	static void SetUpTestSuite()
	{
		// Keeps only the channels the tests look at. For forwarded prints the channel alone is
		// stored, for the probe's own channels the text as well.
		CoreAddPrintListener([](std::string_view channel, const char* text) {
			std::lock_guard lock(mutex);
			if (channel.starts_with("forward:"))
			{
				forwarded.push_back(std::string(channel));
			}
			else if (channel.starts_with("probe"))
			{
				shown.push_back(std::string(channel) + " " + text);
			}
		});
		instance = new ky::test::BareInstance();
		// The suite holds plain pointers; this extra reference, never given back, keeps the
		// instance and its components alive for all tests.
		instance->AddRef();
		auto* context = instance->GetComponent<console::Context>().GetRef();
		// The flood cases count on these numbers: 14 and 45 commands, 200 and 300 events, 8192 and
		// 393216 bytes. A change here needs the same change there.
		ky::test::SetSlowRate(context, "netCommand", 14);
		ky::test::SetSlowRate(context, "netCommandFlood", 45);
		ky::test::SetSlowRate(context, "netEvent", 200);
		ky::test::SetSlowRate(context, "netEventFlood", 300);
		ky::test::SetSlowRate(context, "netCommandSize", 8192);
		ky::test::SetSlowRate(context, "netEventSize", 393216);

		fwRefContainer<ky::ResourceManager> manager(ky::CreateResourceManager());
		events = manager->GetComponent<ky::ResourceEventManagerComponent>().GetRef();
		// The payload is recorded raw, because a queued event may carry bytes that are not valid
		// msgpack, such as the "bc" of one case below.
		events->OnEventQueued.Connect([](const std::string& name, const std::string& payload, const std::string& source) {
			std::lock_guard lock(mutex);
			seen.push_back("queued " + name + " " + source + ": " + payload);
		});
		events->OnEventTriggered.Connect(
		    [](const std::string& name, const std::string& payload, const std::string& source, bool* canceled) {
			    std::lock_guard lock(mutex);
			    seen.push_back("triggered " + name + " " + source + ": " + Unpacked(payload));
			    *canceled = name == "rconCommand" && payload.find("cancelme") != std::string::npos;
			    // False is returned exactly when the event was canceled, which happens only to an
			    // rconCommand whose payload contains "cancelme".
			    return !*canceled;
		    });
		instance->SetComponent(manager);
		clientEvents = new RecordingEvents();
		instance->SetComponent(fwRefContainer<ky::ServerEventComponent>(clientEvents));

		auto made = fwRefContainer<ky::GameServer>(new ky::test::RecordingServer());
		server = static_cast<ky::test::RecordingServer*>(made.GetRef());
		// Keeps the server alive for the plain pointer that the tests send through.
		server->AddRef();
		ky::ConnectUdpEndpoints(server);
		instance->SetComponent(made);
	}

	// A client of its own per case: buckets are per net id.
	static ky::ClientRef MakeClient(const std::string& name)
	{
		// The name serves as both the registry's key and the display name, and the peer numbers
		// count up from 101, so no two clients share a peer.
		auto registry = instance->GetComponent<ky::ClientRegistry>();
		ky::ClientRef client = registry->MakeClient(name);
		client->SetName(name);
		client->SetPeer(++lastPeer, net::PeerAddress());
		registry->HandleConnectedClient(client);
		return client;
	}

	static void Send(const ky::ClientRef& client, const std::vector<uint8_t>& packet, int times = 1)
	{
		// Stands in for the connection: the router sees a packet coming from the client's peer
		// number.
		ky::test::FixedPeer from(client->GetPeer());
		for (int i = 0; i < times; ++i)
		{
			ky::ReceivePeerPacket(server, from, packet.data(), packet.size());
		}
	}

	static std::vector<std::string> TakeSeen()
	{
		std::lock_guard lock(mutex);
		// Hands out the list and leaves it empty, so each check sees only what happened since the
		// last one.
		return std::exchange(seen, {});
	}

	static std::vector<std::string> TakeSent()
	{
		std::lock_guard lock(clientEvents->mutex);
		return std::exchange(clientEvents->sent, {});
	}

	void SetUp() override
	{
		// Clears what an earlier test left in seen, sent and the drops. The lists forwarded and
		// shown are not touched here and carry over from test to test.
		TakeSeen();
		TakeSent();
		server->TakeDrops();
	}

	static inline ky::test::BareInstance* instance = nullptr;
	static inline ky::test::RecordingServer* server = nullptr;
	static inline ky::ResourceEventManagerComponent* events = nullptr;
	static inline RecordingEvents* clientEvents = nullptr;
	static inline int32_t lastPeer = 100;
	static inline std::mutex mutex;
	static inline std::vector<std::string> seen;
	// The channels of captured prints.
	static inline std::vector<std::string> forwarded;
	// What the console shows on the probe's channels: channel and text.
	static inline std::vector<std::string> shown;
};

TEST_F(ClientPacketHandlers, MalformedOrEmptyPacketsDoNothing)
{
	struct Case
	{
		const char* what;
		std::vector<uint8_t> packet;
	};
	// Each row breaks one rule of the format: three trailing bytes instead of four, 40 declared
	// bytes with three present, a single byte where a two-byte length belongs. An event length of
	// 1 leaves room only for the closing zero, so there is no name. None of these may drop the
	// player.
	const Case cases[] = {
		{"an empty command line", Command("")},
		{"a command without the word after its line", Message("msgServerCommand", U16(3) + "abc" + "xyz")},
		{"a command line longer than the packet", Message("msgServerCommand", U16(40) + "abc")},
		{"a command without a length", Message("msgServerCommand", "a")},
		{"an event whose length is 1", Message("msgServerEvent", U16(1) + "x" + '\0' + "payload")},
		{"an event whose length is 0", Message("msgServerEvent", U16(0) + "payload")},
		{"an event without a length", Message("msgServerEvent", "a")},
		{"the type spelt in lower case", Message("msgservercommand", U16(4) + "quit" + std::string(4, '\0'))},
	};
	for (const Case& c : cases)
	{
		ky::ClientRef client = MakeClient("malformed");
		Send(client, c.packet);
		EXPECT_EQ(TakeSeen(), std::vector<std::string>{}) << c.what;
		EXPECT_EQ(TakeSent(), std::vector<std::string>{}) << c.what;
		EXPECT_EQ(server->TakeDrops(), std::vector<std::string>{}) << c.what;
	}
}

TEST_F(ClientPacketHandlers, EventsAreQueuedWithTheSenderAsSource)
{
	struct Case
	{
		const char* what;
		std::vector<uint8_t> packet;
		std::string queued;
	};
	// The literal is split after \xa1 because the following "a" is a hex digit and would be read
	// as part of the escape. The bytes are a msgpack array of "a" and 2. In the last row 100 name
	// bytes are declared and three are there: the event is still queued, with an empty name, and
	// the payload begins after one skipped byte.
	const Case cases[] = {
		{"name and payload", Event("probe:ping", "\x92\xa1" "a\x02"), "queued probe:ping net:%d: \x92\xa1" "a\x02"},
		{"an empty payload is queued as it is", Event("probe:empty", ""), "queued probe:empty net:%d: "},
		{"a name past the end reads as empty", Message("msgServerEvent", U16(100) + "abc"), "queued  net:%d: bc"},
	};
	for (const Case& c : cases)
	{
		ky::ClientRef client = MakeClient("events");
		Send(client, c.packet);
		EXPECT_EQ(TakeSeen(), std::vector<std::string>{fmt::sprintf(c.queued, client->GetNetId())}) << c.what;
	}
}

TEST_F(ClientPacketHandlers, FloodsAndOversizedPacketsDrop)
{
	struct Case
	{
		const char* what;
		std::vector<uint8_t> packet;
		// How many packets in a row must go through without a drop; the one after them has to
		// cause it.
		int passing;
		std::string drop;
	};
	// One byte more than the size burst of 8192; the next test sends exactly 8192.
	const std::string bigLine(8193, 'y');
	// Commands: 14 run and 45 are refused, so the 60th packet drops; events drop at the 501st. The
	// big event is over 393216 with 3 name bytes and 393214 payload bytes alone. The declared
	// length is charged even if the bytes aren't there: six times 65535 is 393210 and still fits,
	// the seventh goes over.
	const Case cases[] = {
		{"14 commands, then 45 refused silently, then the drop", Command(""), 14 + 45,
		 "__kez_internal:server 11 Reliable server command overflow."},
		{"200 events, then 300 refused silently, then the drop", Event("e", ""), 200 + 300,
		 "__kez_internal:server 9 Reliable network event overflow."},
		{"a command line beyond the size burst", Command(bigLine), 0,
		 "__kez_internal:server 11 Reliable server command size overflow: " + bigLine},
		{"an event beyond the size burst", Event("big", std::string(393214, 'z')), 0,
		 "__kez_internal:server 9 Reliable network event size overflow: big"},
		{"a declared name counts against the size burst", Message("msgServerEvent", U16(65535) + "abc"), 6,
		 "__kez_internal:server 9 Reliable network event size overflow: "},
	};
	for (const Case& c : cases)
	{
		// A new client for each row starts with full buckets, so the rows don't use up each
		// other's limits.
		ky::ClientRef client = MakeClient("flood");
		const std::string id = std::to_string(client->GetNetId()) + " ";
		Send(client, c.packet, c.passing);
		EXPECT_EQ(server->TakeDrops(), std::vector<std::string>{}) << c.what;
		Send(client, c.packet);
		EXPECT_EQ(server->TakeDrops(), std::vector<std::string>{id + c.drop}) << c.what;
	}
	TakeSeen();
	TakeSent();
}

TEST_F(ClientPacketHandlers, ALineOfTheWholeSizeBurstRuns)
{
	ky::ClientRef client = MakeClient("whole");
	Send(client, Command(std::string(8192, 'w')));
	EXPECT_EQ(server->TakeDrops(), std::vector<std::string>{});
	// The one event is the command's empty answer, which proves that the line was run and not
	// refused silently.
	EXPECT_EQ(TakeSent().size(), 1u);
}

TEST_F(ClientPacketHandlers, CommandsComeBackPrintedAndUnknownOnesReachScripts)
{
	ky::ClientRef client = MakeClient("commands");
	const std::string id = std::to_string(client->GetNetId());
	// Entries name the player by net id, so clients made by other tests gain nothing from them.
	seGetCurrentContext()->AddAccessControlEntry(se::Principal("player." + id), se::Object("command.granted"),
	                                             se::AccessType::Allow);
	seGetCurrentContext()->AddAccessControlEntry(se::Principal("player." + id), se::Object("command.cancelme"),
	                                             se::AccessType::Allow);

	auto* context = instance->GetComponent<console::Context>().GetRef();
	// No entry grants this one, so its body must not run; "not run" would otherwise turn up in the
	// answer to the client.
	ConsoleCommand denied(context, "probe_denied", [] { console::Printf("probe", "not run\n"); });
	ConsoleCommand printing(context, "granted_print", [] { console::Printf("probe", "printed line\n"); });
	seGetCurrentContext()->AddAccessControlEntry(se::Principal("player." + id), se::Object("command.granted_print"),
	                                             se::AccessType::Allow);

	Send(client, Command("probe_denied now"));
	Send(client, Command("granted_print"));
	// Each command gives one answer holding its whole output, and a denial is sent back the same
	// way as a command's own print.
	EXPECT_EQ(TakeSent(), (std::vector<std::string>{
	                          "__kez_internal:serverPrint " + id + ": Access denied for command probe_denied.\n",
	                          "__kez_internal:serverPrint " + id + ": printed line\n",
	                      }));
	{
		// The block ends the lock before TakeSeen, which takes the same mutex; holding it longer
		// would deadlock.
		std::lock_guard lock(mutex);
		// While a player's command runs, prints go to a channel made of the player's id and the
		// original channel: the denial came from cmd, the line from probe.
		EXPECT_EQ(std::exchange(forwarded, {}),
		          (std::vector<std::string>{"forward:" + id + "/cmd", "forward:" + id + "/probe"}));
	}
	// A command the console knows never reaches the scripts' events, not even when access to it is
	// denied.
	EXPECT_EQ(TakeSeen(), std::vector<std::string>{});

	struct Case
	{
		const char* what;
		std::string line;
		std::vector<std::string> seen;
	};
	// The double space shows the two forms of a line: rconCommand gets it split into words, so the
	// gap is lost, while the fallback gets the text as typed. rconCommand has an empty source, the
	// fallback names the client. Without a grant rconCommand is skipped, and once it is canceled
	// the fallback isn't triggered.
	const Case cases[] = {
		{"not granted: only the client's fallback", "other thing",
		 {"triggered __kez_internal:commandFallback internal-net:" + id + ": other thing"}},
		{"granted: rconCommand first", "granted big  world",
		 {"triggered rconCommand : granted [big,world]",
		  "triggered __kez_internal:commandFallback internal-net:" + id + ": granted big  world"}},
		{"a canceled rconCommand ends the search", "cancelme", {"triggered rconCommand : cancelme []"}},
	};
	for (const Case& c : cases)
	{
		Send(client, Command(c.line));
		EXPECT_EQ(TakeSeen(), c.seen) << c.what;
		EXPECT_EQ(TakeSent(), std::vector<std::string>{"__kez_internal:serverPrint " + id + ": "})
		    << c.what << ": an empty answer still goes back";
	}
}

TEST_F(ClientPacketHandlers, ACommandsWarningsAndErrorsReachTheConsoleNamingThePlayer)
{
	ky::ClientRef client = MakeClient("runner");
	const std::string id = std::to_string(client->GetNetId());
	auto* context = instance->GetComponent<console::Context>().GetRef();
	// One print of each kind, as each takes a different way: the plain line goes only to the
	// player, the warning to both sides, and the error's text only to the console.
	ConsoleCommand failing(context, "probe_fails", [] {
		console::Printf("probe", "plain\n");
		console::PrintWarning("probe", "careful\n");
		console::PrintError("probe_errors", "broke at /srv/quovan/resources/x.lua\n");
	});
	seGetCurrentContext()->AddAccessControlEntry(se::Principal("player." + id), se::Object("command.probe_fails"),
	                                             se::AccessType::Allow);
	{
		// Emptied here because SetUp doesn't do it and other tests may have printed to the probe's
		// channels.
		std::lock_guard lock(mutex);
		shown.clear();
	}
	Send(client, Command("probe_fails"));
	// The player learns that the command failed but not why: the error's text, with its path on
	// the server, is replaced by a general sentence.
	EXPECT_EQ(TakeSent(), std::vector<std::string>{"__kez_internal:serverPrint " + id +
	                                               ": plain\n^3Warning: careful^7\nError: the command probe_fails "
	                                               "failed; the server's console says why.\n"});
	// Taken only after Send: the print listener locks this mutex while the command runs inside
	// Send, on the same thread, and would deadlock if it were already held.
	std::lock_guard lock(mutex);
	// Each line on the console starts with the player's name, id and command, so it can be traced
	// to who ran it. The plain line is missing from the expected list because it isn't shown
	// there.
	const std::string ran = "Player runner (id " + id + ") ran probe_fails: ";
	EXPECT_EQ(shown, (std::vector<std::string>{"probe " + ran + "^3Warning: careful^7\n",
	                                           "probe_errors " + ran + "^1Error: broke at /srv/quovan/resources/x.lua^7\n"}));
}
}
