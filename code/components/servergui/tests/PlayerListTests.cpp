/*
 * Tests the player rows, the traffic graph and the network object table, from plain data up to a
 * real client registry. Handmade packets and fake entities stand in for network traffic and game
 * state, and the results are read back through the row visitor and the getters. Drawing tests run
 * ImGui headless and check which windows exist or what is selected. The fixture connects rows to a
 * registry before it makes clients, because the rows come from the registry's events.
 */
#include "HeadlessImGui.h"
#include "NetObjectViewer.h"
#include "PlayerList.h"
#include "PlayerListFeed.h"

#include "clients/ClientRegistry.h"
#include "core/ServerGameStatePublic.h"

#include "NameHash.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
using ky::Direction;

// Builds a packet of the given length: the type's hash in front, zeros after it. Below four bytes
// only part of the hash is copied, so nothing is written past the end, and such a packet has no
// readable type.
std::vector<uint8_t> Packet(const char* type, size_t length)
{
	std::vector<uint8_t> packet(length, 0);
	uint32_t hash = ky::HashName(type, ky::NameCase::AsWritten);
	std::memcpy(packet.data(), &hash, std::min<size_t>(4, length));
	return packet;
}

// Collects the GUIDs in visiting order, which lets the tests check order and presence in one
// comparison.
std::vector<std::string> Guids(ky::PlayerRows& rows)
{
	std::vector<std::string> guids;
	rows.ForEachRow([&guids](const std::string& guid, const ky::PlayerListRow&) { guids.push_back(guid); });
	return guids;
}

TEST(PlayerListRows, RowsAreInByteOrderOfTheGuidText)
{
	ky::PlayerRows rows;
	rows.SetState("9", "CONNECTING");
	rows.SetState("10", "CONNECTING");
	rows.SetState("100", "LOADING");
	// Text order, not numeric: "10" is a prefix of "100", and both sort before "9" by their first
	// character.
	EXPECT_EQ(Guids(rows), (std::vector<std::string>{"10", "100", "9"}));
	rows.Remove("10");
	EXPECT_EQ(Guids(rows), (std::vector<std::string>{"100", "9"}));
}

TEST(PlayerListRows, FiguresFillTheRowAndHoursAreNotCapped)
{
	ky::PlayerRows rows;
	rows.SetState("g", "CONNECTING");
	// 100 * 3600 + 61 = 360061 seconds, which is 100 hours, 1 minute and 1 second. Hours run past
	// 24 instead of turning into days.
	rows.Update("g", ky::PlayerFigures{7, "Ann", 100 * 3600 + 61, 42});
	float position[3] = {1.5f, -2.0f, 3.25f};
	rows.SetSpawned("g", position);
	rows.ForEachRow([](const std::string&, const ky::PlayerListRow& row) {
		EXPECT_EQ(row.displayName, "[7] Ann");
		EXPECT_EQ(row.hours, 100);
		EXPECT_EQ(row.minutes, 1);
		EXPECT_EQ(row.seconds, 1);
		EXPECT_EQ(row.ping, 42);
		EXPECT_EQ(row.state, "SPAWNED");
		EXPECT_EQ(row.position[2], 3.25f);
	});
	// Only a new joining event moves a spawned row back.
	rows.SetState("g", "LOADING");
	rows.ForEachRow([](const std::string&, const ky::PlayerListRow& row) { EXPECT_EQ(row.state, "LOADING"); });
}

TEST(PlayerListRows, PacketsCountOnlyWhileTheGraphIsOpenAndNeverMakeARow)
{
	ky::PlayerRows rows;
	rows.SetState("g", "CONNECTING");
	// Neither packet may leave a trace: the first comes before the graph is open, the second has a
	// GUID without a row. The exact totals below would show the first.
	rows.Count("g", Direction::Incoming, Packet("msgFrame", 10));
	rows.Count("unknown", Direction::Incoming, Packet("msgFrame", 10));
	EXPECT_EQ(Guids(rows), (std::vector<std::string>{"g"}));

	rows.OpenGraph("g");
	rows.Count("g", Direction::Incoming, Packet("msgFrame", 10));
	rows.Count("g", Direction::Incoming, Packet("msgFrame", 20));
	rows.Count("g", Direction::Incoming, Packet("notTracked", 5));
	rows.Count("g", Direction::Incoming, Packet("msgEnd", 2));
	rows.Count("g", Direction::Outgoing, Packet("msgConVars", 7));
	rows.SampleOpenGraphs(1000000);
	rows.ForEachRow([](const std::string&, const ky::PlayerListRow& row) {
		const auto& in = row.graph.GetSeries(Direction::Incoming);
		ASSERT_EQ(in.size(), 1u);
		// 10 + 20 + 5 + 2 = 37: the untracked type and the two-byte packet count in the total,
		// while the line below has just the two msgFrame packets, 10 + 20 = 30.
		EXPECT_EQ(in.back(), 37.0f);
		EXPECT_EQ(row.graph.GetSeries(Direction::Outgoing).back(), 7.0f);
		EXPECT_EQ(row.graph.GetLines(Direction::Incoming), (std::vector<std::string>{"msgFrame[x2] - 30B\n"}));
		EXPECT_EQ(row.graph.GetLines(Direction::Outgoing), (std::vector<std::string>{"msgConVars[x1] - 7B\n"}));
	});
}

TEST(PlayerNetGraphSampling, WaitsForTheIntervalKeeps150SamplesAndWrapsTypeBytes)
{
	// The clock starts at 0 with the default rate of one second, so 999 is one millisecond short
	// and 1000 is just enough.
	ky::PlayerNetGraph graph(0);
	graph.Count(Direction::Incoming, Packet("msgFrame", 4));
	graph.Sample(999);
	EXPECT_TRUE(graph.GetSeries(Direction::Incoming).empty());
	graph.Sample(1000);
	ASSERT_EQ(graph.GetSeries(Direction::Incoming).size(), 1u);

	for (int i = 0; i < 2; i++)
	{
		// 2 * 40000 = 80000 fits the 32-bit total but wraps the 16-bit size of the type to 14464,
		// so series and line differ on purpose.
		graph.Count(Direction::Outgoing, Packet("msgPackedClones", 40000));
	}
	graph.Sample(2000);
	EXPECT_EQ(graph.GetSeries(Direction::Outgoing).back(), 80000.0f);
	EXPECT_EQ(graph.GetLines(Direction::Outgoing),
	          (std::vector<std::string>{"msgPackedClones[x2] - " + std::to_string(80000 % 65536) + "B\n"}));

	// Index 4 is the 125 ms rate, so every step below is due. With the two earlier samples, 202
	// are taken and 150 are kept.
	graph.SetRateIndex(4);
	int64_t now = 2000;
	for (int i = 0; i < 200; i++)
	{
		now += 125;
		graph.Sample(now);
	}
	EXPECT_EQ(graph.GetSeries(Direction::Incoming).size(), ky::kGraphSamples);
	// Lines describe the last interval only, and no packet was counted in it.
	EXPECT_TRUE(graph.GetLines(Direction::Incoming).empty());
}

TEST(PlayerListDrawing, TheTableAndAnOpenGraphDrawHeadless)
{
	ky::PlayerRows rows;
	rows.SetState("guid-a", "CONNECTING");
	rows.SetState("guid-b", "CONNECTING");
	rows.OpenGraph("guid-b");
	conwindow::testing::HeadlessImGui gui;
	// The second frame draws windows that already exist, the first one creates them.
	for (int frame = 0; frame < 2; frame++)
	{
		gui.Frame([&rows] {
			ImGui::Begin("Player List");
			rows.DrawTable();
			ImGui::End();
		});
	}
	// An open graph is a window named after its GUID; the row without one must not create a
	// window.
	EXPECT_NE(ImGui::FindWindowByName("guid-b"), nullptr);
	EXPECT_EQ(ImGui::FindWindowByName("guid-a"), nullptr);
}

// An entity with fixed answers. Its z coordinate is its id, so a test can tell whose position was
// stored. Without an owner it counts as the server's.
class FakeEntity : public ky::sync::Entity
{
public:
	FakeEntity(uint32_t id, std::string type, std::string popType, ky::ClientRef owner = {})
		: m_id(id), m_type(type), m_popType(popType), m_owner(std::move(owner))
	{
	}
	bool IsPlayer() override { return m_type == "Player"; }
	ky::ClientRef GetOwner() override { return m_owner; }
	void GetPosition(float position[3]) override
	{
		position[0] = 1;
		position[1] = 2;
		position[2] = static_cast<float>(m_id);
	}
	uint32_t GetId() override { return m_id; }
	std::string GetPopType() override { return m_popType; }
	uint32_t GetModel() override { return 0xABCD; }
	std::string GetType() override { return m_type; }

private:
	uint32_t m_id;
	std::string m_type;
	std::string m_popType;
	ky::ClientRef m_owner;
};

TEST(NetObjectViewerTable, ServerEntitiesGroupUnderTheServerLabelInIdOrder)
{
	ky::NetObjectTable table;
	FakeEntity car(30, "Automobile", "POPTYPE_MISSION");
	FakeEntity ped(4, "Ped", "POPTYPE_RANDOM_AMBIENT");
	// Has the id of the car, so adding it must replace that object and not make a third one.
	FakeEntity again(30, "Boat", "POPTYPE_MISSION");
	table.Add(&car);
	table.Add(&ped);
	table.Add(&again);
	const auto& owners = table.GetOwners();
	ASSERT_EQ(owners.size(), 1u);
	const auto& objects = owners.at("[-1] Server");
	ASSERT_EQ(objects.size(), 2u);
	// The objects are keyed by id, so 4 comes first although it was added after 30.
	EXPECT_EQ(objects.begin()->first, 4);
	EXPECT_EQ(objects.at(30).typeName, "Boat");
	EXPECT_EQ(objects.at(30).position[2], 30.0f);

	conwindow::testing::HeadlessImGui gui;
	gui.Frame([&table] {
		ImGui::Begin("Network Object Viewer");
		table.Draw();
		ImGui::End();
	});
	// Drawing alone selects nothing.
	EXPECT_EQ(table.GetSelectedId(), 0);
}

// Client records made by a real client registry, as the handshake makes them.
class PlayerListFromClients : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Must run before a client is made: the rows are built from the registry's events.
		ky::TrackClients(*registry, rows, &CountIncoming, &CountOutgoing);
	}

	// The row appears in MakeClient, before the net id and name are set, so it has no display name
	// until a refresh.
	ky::ClientRef Named(const std::string& guid, uint32_t netId, const std::string& name)
	{
		ky::ClientRef client = registry->MakeClient(guid);
		client->SetNetId(netId);
		client->SetName(name);
		return client;
	}

	std::map<std::string, std::pair<std::string, std::string>> NamesAndStates()
	{
		std::map<std::string, std::pair<std::string, std::string>> seen;
		rows.ForEachRow([&seen](const std::string& guid, const ky::PlayerListRow& row) {
			seen[guid] = {row.displayName, row.state};
		});
		return seen;
	}

	// The counters do nothing; the tests only compare their addresses with the callbacks set on a
	// client.
	static void CountIncoming(ky::Client*, uint32_t, net::Buffer&) {}
	static void CountOutgoing(ky::Client*, int, const net::Buffer&, NetPacketType) {}

	// The rows outlive the registry, whose clients' drop handlers write them.
	ky::PlayerRows rows;
	// Declared after the rows because members are destroyed in reverse order.
	fwRefContainer<ky::ClientRegistry> registry = MakeRef<ky::ClientRegistry>();
};

TEST_F(PlayerListFromClients, RowsFollowTheRegistrysEventsAndRefreshInGuidOrder)
{
	ky::ClientRef nine = Named("9001", 9, "nine");
	ky::ClientRef ten = Named("10001", 10, "ten");
	ky::ClientRef leaving = Named("100", 11, "leaving");
	// Text order again: "100" is a prefix of "10001", and "9001" comes last.
	EXPECT_EQ(Guids(rows), (std::vector<std::string>{"100", "10001", "9001"}));
	EXPECT_EQ(NamesAndStates().at("9001"), std::make_pair(std::string(), std::string("CONNECTING")))
	    << "no name before the first refresh";
	EXPECT_EQ(nine->GetNetworkMetricsRecvCallback(), &CountIncoming);
	EXPECT_EQ(nine->GetNetworkMetricsSendCallback(), &CountOutgoing);

	// The joined event changes the state to LOADING at once, while the names wait for the refresh.
	registry->OnClientJoined(ten);
	// Set before the refresh, so this client is skipped and its name stays empty.
	leaving->SetDropping();
	ky::RefreshClientFigures(*registry, rows);
	auto seen = NamesAndStates();
	EXPECT_EQ(seen.at("9001"), std::make_pair(std::string("[9] nine"), std::string("CONNECTING")));
	EXPECT_EQ(seen.at("10001"), std::make_pair(std::string("[10] ten"), std::string("LOADING")));
	EXPECT_EQ(seen.at("100"), std::make_pair(std::string(), std::string("CONNECTING")))
	    << "a client being dropped is not refreshed but keeps its row";

	// Removal from the registry takes the row away; being dropped, as "100" is, does not.
	registry->RemoveClient(nine);
	EXPECT_EQ(Guids(rows), (std::vector<std::string>{"100", "10001"}));
}

TEST_F(PlayerListFromClients, OnlyAnOwnedPlayerEntitySpawnsItsOwnersRow)
{
	ky::ClientRef ten = Named("10001", 10, "ten");
	// Each of the first two entities fails one condition: the car has an owner but is no player,
	// the other is a player without an owner. Neither may change a state or add a row.
	FakeEntity car(7, "Automobile", "POPTYPE_MISSION", ten);
	FakeEntity serverPlayer(8, "Player", "POPTYPE_MISSION");
	ky::NotePlayerEntity(car, rows);
	ky::NotePlayerEntity(serverPlayer, rows);
	EXPECT_EQ(NamesAndStates().at("10001").second, "CONNECTING");
	EXPECT_EQ(Guids(rows), (std::vector<std::string>{"10001"}));

	FakeEntity player(9, "Player", "POPTYPE_RANDOM_AMBIENT", ten);
	ky::NotePlayerEntity(player, rows);
	rows.ForEachRow([](const std::string&, const ky::PlayerListRow& row) {
		EXPECT_EQ(row.state, "SPAWNED");
		// The z value 9 is the player entity's id, so the position came from it and not from the
		// car, whose id is 7.
		EXPECT_EQ(row.position[2], 9.0f);
	});
}

TEST_F(PlayerListFromClients, TheViewerLabelsOwnersByNetIdAndNameInTextOrder)
{
	FakeEntity ofTen(70, "Player", "POPTYPE_RANDOM_AMBIENT", Named("10001", 10, "ten"));
	FakeEntity ofNine(5, "Player", "POPTYPE_RANDOM_AMBIENT", Named("9001", 9, "nine"));
	FakeEntity ofServer(3, "Object", "POPTYPE_MISSION");
	ky::NetObjectTable table;
	// Added in an order that differs from the expected one, so the result shows sorting and not
	// insertion order.
	for (FakeEntity* entity : {&ofNine, &ofTen, &ofServer})
	{
		table.Add(entity);
	}
	std::vector<std::string> labels;
	for (const auto& [label, objects] : table.GetOwners())
	{
		labels.push_back(label);
	}
	// Compared as text, '-' sorts before the digits and '1' before '9', which puts net id 10 ahead
	// of 9.
	EXPECT_EQ(labels, (std::vector<std::string>{"[-1] Server", "[10] ten", "[9] nine"}));
}
}
