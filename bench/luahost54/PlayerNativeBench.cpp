// A player getter against the server's clock, both called from Lua as a
// script calls them: GetPlayerName of one of 1,000 players in the client
// registry, against GetGameTimer. The target: the getter costs at most twice
// the clock.

#include "BareInstance.h"
#include "clients/ClientRegistry.h"
#include "ComponentBench.h"
#include "core/GameServer.h"
#include "RelativeDevice.h"
#include "Resource.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"
#include "VFSManager.h"
#include "console/Console.h"

#include <benchmark/benchmark.h>
#include <fmt/printf.h>
#include <msgpack.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace
{
constexpr int kPlayers = 1000;
constexpr int kBatch = 10000;

class Lua54Manifest : public ky::ResourceMetaDataLoader
{
public:
	std::optional<std::string> LoadMetaData(ky::ResourceMetaDataComponent* component, const std::string&) override
	{
		component->AddMetaData("lua54", "yes", {});
		component->AddMetaData("server_script", "main.lua", {});
		return std::nullopt;
	}
};

// Each event runs a batch of one call: the player's name, or the clock.
constexpr const char* kScript = R"(
	AddEventHandler("bench:name", function(count, player)
		local GetPlayerName = GetPlayerName
		assert(GetPlayerName(player) == "player number 499", "the registry does not hold the players")
		for i = 1, count do
			GetPlayerName(player)
		end
	end)
	AddEventHandler("bench:timer", function(count, player)
		local GetGameTimer = GetGameTimer
		for i = 1, count do
			GetGameTimer(player)
		end
	end)
)";

struct World
{
	fwRefContainer<ky::ResourceManager> manager;
	fwRefContainer<ky::Resource> resource;
	std::string folder;

	World()
	{
		// The server and its players stay for the whole process, as in the
		// server; no loop runs, since the getters read only the registry.
		auto* instance = new ky::test::BareInstance();
		instance->AddRef();
		auto server = MakeRef<ky::GameServer>();
		server->AddRef();
		instance->SetComponent(server);
		auto registry = instance->GetComponent<ky::ClientRegistry>();
		for (int i = 0; i < kPlayers; ++i)
		{
			ky::ClientRef client = registry->MakeClient(fmt::sprintf("%d", 5000000 + i));
			client->SetName(fmt::sprintf("player number %d", i));
			// Net ids are given from 1 up.
			registry->HandleConnectedClient(client);
		}

		std::string pattern = (std::filesystem::temp_directory_path() / "player-native-bench-XXXXXX").string();
		folder = mkdtemp(pattern.data());
		manager = fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager());
		manager->MakeCurrent();
		std::filesystem::create_directories(folder + "/players");
		std::ofstream(folder + "/players/main.lua") << kScript;
		resource = manager->CreateResource("players", {});
		resource->GetComponent<ky::ResourceMetaDataComponent>()->SetMetaDataLoader(
		    fwRefContainer<ky::ResourceMetaDataLoader>(new Lua54Manifest()));
		resource->LoadFrom(folder + "/players");
		resource->Start();
	}

	~World() { std::filesystem::remove_all(folder); }

	void Trigger(const char* event, const std::string& payload)
	{
		manager->GetComponent<ky::ResourceEventManagerComponent>()->TriggerEvent(event, payload);
	}
};

World& GetWorld()
{
	static World* world = new World();
	return *world;
}

// Alternates a batch of each, so that both see the same machine.
void GetPlayerNameAgainstGetGameTimer(benchmark::State& state)
{
	World& world = GetWorld();
	msgpack::sbuffer packed;
	msgpack::pack(packed, std::make_tuple(kBatch, std::string("500")));
	std::string payload(packed.data(), packed.size());
	std::chrono::nanoseconds name{0};
	std::chrono::nanoseconds timer{0};
	for (auto _ : state)
	{
		auto start = std::chrono::steady_clock::now();
		world.Trigger("bench:name", payload);
		auto middle = std::chrono::steady_clock::now();
		world.Trigger("bench:timer", payload);
		auto end = std::chrono::steady_clock::now();
		name += middle - start;
		timer += end - middle;
	}
	double calls = static_cast<double>(state.iterations()) * kBatch;
	double namePerCall = static_cast<double>(name.count()) / calls;
	double timerPerCall = static_cast<double>(timer.count()) / calls;
	state.counters["GetPlayerName_ns"] = namePerCall;
	state.counters["GetGameTimer_ns"] = timerPerCall;
	state.counters["ratio"] = namePerCall / timerPerCall;
	state.SetLabel(fmt::sprintf("GetPlayerName <= 2x GetGameTimer with %d players: %s", kPlayers,
	                            namePerCall <= 2 * timerPerCall ? "met" : "MISSED"));
	state.SetItemsProcessed(state.iterations() * kBatch * 2);
}
BENCHMARK(GetPlayerNameAgainstGetGameTimer)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
	console::AddChannelFilter("scripting", console::kFilterDrop);
	StartLoadedComponents();
	vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(std::string(QUOVAN_BIN_DIR) + "/ostra/")), "ostra:/");
	bench::RunAndExit(argc, argv);
}
