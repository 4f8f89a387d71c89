#pragma once

// The engine's tests and benchmark: a server instance with what the engine attaches to
// (console, client registry, resource manager, handler map) but no game
// server, so every task the engine posts to a loop runs at once; clients
// whose sent packets are kept; clone bodies spelled out field by field.

#include "stateengine/src/core/ServerGameState.h"

#include "clients/ClientRegistry.h"
#include "messages/HandlerMapComponent.h"
#include "ResourceManager.h"
#include "ScriptContext.h"
#include "ServerInstanceBase.h"

#include "console/ConsoleContext.h"

#include "../TestBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ky
{
class ResourceEventManagerComponent;
}

namespace state_test
{
// Once per process, before any instance: the resources library (for the
// event component), the component's preparation and the clone dictionary
// from the bin folder. A failure ends the process.
void PrepareEngineLibraries();

class TestInstance : public ky::ServerInstanceBase
{
public:
	// Runs `set NAME VALUE` for each pair before the creation handlers, as
	// the command line's first pass would; in the length-hack process
	// (QUOVAN_SYNC_LENGTH_HACK=1) also `set tandem_enableBeyond true`.
	explicit TestInstance(std::initializer_list<std::pair<std::string, std::string>> presets = {});
	~TestInstance() override;

	const std::string& GetRootPath() override { return m_root; }

	// Raises OnServerCreate's two handlers of the component.
	void Create();

	console::Context* Console() { return m_context.GetRef(); }
	// A console command, as the operator's console runs it.
	void Run(const std::vector<std::string>& arguments);
	ky::ServerGameState* Engine() { return ky::GetServerGameState(this); }

	std::string Value(const std::string& name);

private:
	std::string m_root;
	fwRefContainer<console::Context> m_context;
};

// A connected client with a net id in the slot, which must be the lowest
// free one; its packets are kept.
ky::ClientRef MakeClient(ky::ServerInstanceBase& instance, uint32_t slot, const std::string& name = "player");

// The client has joined, as the game server says once it is connected: the
// joining hooks run for it.
void Join(ky::ServerInstanceBase& instance, const ky::ClientRef& client);

// Entity types of the clone commands.
constexpr uint32_t kAutomobile = 0;
constexpr uint32_t kPed = 6;
constexpr uint32_t kPlayer = 11;
constexpr uint32_t kTrain = 13;

// A case on a fresh Tandem ("legacy") instance with its engine and two
// connected clients, a in slot 0 and b in slot 1. The test clients have no
// transport, so every peer counts as live.
class EngineCase : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	// An entity of the owner made and given its body in one netClones (at
	// timestamp 1000).
	void Spawn(const ky::ClientRef& owner, uint16_t uniqifier, uint16_t objectId, uint32_t type,
	           const std::vector<uint8_t>& body);

	TestInstance* instance = nullptr;
	ky::ServerGameState* engine = nullptr;
	ky::ClientRef a;
	ky::ClientRef b;
};

// An engine case that records the script events raised through its
// instance's resource manager, in order and with their payloads, and cancels
// each one named cancelEvent.
class EventRecordingCase : public EngineCase
{
protected:
	void SetUp() override;
	void TearDown() override;

	std::vector<std::string> TriggeredNames() const;

	// Name and payload of each raised event.
	std::vector<std::pair<std::string, std::string>> triggered;
	// Empty: none is cancelled.
	std::string cancelEvent;

private:
	ky::ResourceEventManagerComponent* m_events = nullptr;
	uint64_t m_cookie = 0;
};

// The clients the instance's registry serves, as a world tick pass lists
// them.
std::vector<ky::ClientRef> ServedClients(ky::ServerInstanceBase& instance);

// The packets sent to the client so far, and forgetting them.
std::vector<std::vector<uint8_t>> SentTo(const ky::ClientRef& client, uint32_t type);
void ForgetSent(const ky::ClientRef& client);

// A decoded msgPackedAcks: frame word and the acknowledgement entries.
struct AckEntry
{
	uint32_t kind;
	uint32_t first;
	uint32_t second;
	bool operator==(const AckEntry&) const = default;
};

struct PackedAcks
{
	uint64_t frameWord;
	std::vector<AckEntry> entries;
};

PackedAcks DecodeAcks(const std::vector<uint8_t>& packet);

// What was printed on the channel since the last ClearPrinted.
std::string PrintedOn(std::string_view channel);
void ClearPrinted();

// A native called as a script calls it: looked up by name and run on a
// call context that holds the arguments, described by the record when
// there is one as a runtime describes them. Afterwards the slots hold its
// results. A native that is not registered fails the test.
struct NativeCall
{
	std::vector<uint64_t> arguments;
	std::optional<ky::ArgumentRecord> record;
	uint64_t slots[ky::kMaxNativeSlots] = {};

	// The text the native threw, empty when it did not throw.
	std::string Run(const char* native);

	int32_t Int() const { return int32_t(slots[0]); }
	float Float(int slot = 0) const;
};

// Runs the native, which must not throw, and answers its first result slot.
uint64_t CallNative(const char* native, const std::vector<uint64_t>& arguments,
                    std::optional<ky::ArgumentRecord> record = std::nullopt);

// A float argument as the script host packs it: its bits in the slot.
uint64_t FloatArgument(float value);

// The record of a call whose slot holds the text, as a runtime says it;
// of the other slots it says nothing.
ky::ArgumentRecord TextAt(int slot, const std::string& text);

// The bytes a message should have, written field by field as its layout
// gives them.
class MessageBytes
{
public:
	template<typename T>
	MessageBytes& Put(T value)
	{
		const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
		m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(T));
		return *this;
	}

	// msgRpcNative's first three fields for a call of the native (by its
	// name hash) outside any resource.
	MessageBytes& RpcHead(const char* native);
	MessageBytes& Floats(std::initializer_list<float> values);

	const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
	std::vector<uint8_t> m_bytes;
};

// The creation id of a creating native's msgRpcNative (0 when too short).
uint32_t RpcCreationIdOf(const std::vector<uint8_t>& message);

// Clone commands of a netClones body.
sync_test::Bits& Create(sync_test::Bits& bits, uint16_t uniqifier, uint16_t objectId, uint32_t token, uint32_t type,
                        const std::vector<uint8_t>& data = {});
sync_test::Bits& Sync(sync_test::Bits& bits, uint16_t uniqifier, uint16_t objectId, const std::vector<uint8_t>& data = {});
std::vector<uint8_t> Bytes(const sync_test::Bits& bits);

// Sync bodies that set only an entity's position (and, for a vehicle if
// asked, its script-gated script game state): every group before the
// position group is absent.
std::vector<uint8_t> PlayerPositionBody(float x, float y, float z = 0.0f);
std::vector<uint8_t> VehiclePositionBody(float x, float y, float z = 0.0f, bool scriptState = false);

// A decoded msgPackedClones command.
struct CloneCommand
{
	uint32_t kind = 0;
	uint32_t objectId = 0;
	uint32_t owner = 0;
	uint32_t type = 0;
	uint32_t token = 0;
	uint32_t uniqifier = 0;
	uint64_t baseFrame = 0;
	uint32_t stamp = 0;
	std::vector<uint8_t> data;
	uint32_t removeBit = 0;
	uint64_t time = 0;
};

struct PackedClones
{
	uint64_t frameWord = 0;
	std::vector<CloneCommand> commands;
};

PackedClones DecodeClones(const std::vector<uint8_t>& packet);
}
