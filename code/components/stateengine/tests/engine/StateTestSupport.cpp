/*
 * Builds the world the engine tests run in and translates between readable values and packet
 * bytes. The libraries are loaded once by a test environment; after that each case creates an
 * instance, whose presets run before its components are attached. Clients made here hand their
 * outgoing packets to a callback that files them by client, and a print listener files console
 * text by channel, both behind a mutex. Tests then read these stores back through the decoders.
 * The encoders go the other way and spell out clone commands and sync bodies bit by bit, so field
 * widths and order must match what the engine reads.
 */
#include "StateTestSupport.h"

#include "stateengine/src/ComponentSetup.h"

#include "stateengine/src/intake/CloneDictionary.h"
#include "stateengine/src/core/GameTraits.h"
#include "TestBits.h"

#include "ComponentLibrary.h"

#include "NameHash.h"
#include "NativeHash.h"
#include "ResourceEventComponent.h"
#include "ScriptEngine.h"
#include "console/Console.h"
#include "se/Security.h"
#include "console/ConsoleVariableManager.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <map>
#include <mutex>


namespace state_test
{
namespace
{
// Guards g_sent; clients send from whichever thread runs the engine.
std::mutex g_sentMutex;
// Keyed by address without owning the client, so an entry can outlast its client and meet a new
// one at the same address. MakeClient clears the entry for that reason.
std::map<const ky::Client*, std::vector<std::vector<uint8_t>>> g_sent;

// Copies the bytes up to the write position, because the buffer is the sender's and may not
// outlast the call.
void KeepSent(ky::Client* client, int, const net::Buffer& buffer, NetPacketType)
{
	std::lock_guard lock(g_sentMutex);
	g_sent[client].emplace_back(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetCurOffset());
}

// Guards g_printed; text arrives from any printing thread.
std::mutex g_printedMutex;
std::vector<std::pair<std::string, std::string>> g_printed;

// The environment variable wins over the directory built in, and the current directory is the last
// resort.
std::string BinDirectory()
{
	if (const char* bin = std::getenv("QUOVAN_BIN_DIR"))
	{
		return bin;
	}
#ifdef QUOVAN_BIN_DIR_DEFAULT
	return QUOVAN_BIN_DIR_DEFAULT;
#else
	return ".";
#endif
}

// Ends the process instead of failing a test, since no case here can run without the libraries.
void Require(bool condition, const char* what)
{
	if (!condition)
	{
		std::fprintf(stderr, "The engine tests cannot start: %s\n", what);
		std::exit(1);
	}
}

class StateLibraries : public ::testing::Environment
{
public:
	void SetUp() override { PrepareEngineLibraries(); }
};

// Registered while statics are initialised, so the environment is in place before the tests run.
// GoogleTest takes ownership of the object, which must not be deleted here.
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new StateLibraries());
}

namespace
{
// Found beside the executable's libraries and initialised as the component
// loader would.
fwRefContainer<Component> LoadComponentLibrary(const std::string& name)
{
	auto component = InitializeComponentLibrary(BinDirectory() + "/" + name);
	// Both arguments are evaluated before the call, so the error text may be asked for just when
	// there is no component.
	Require(component.has_value(), component.has_value() ? "" : component.error().c_str());
	return *component;
}
}

void PrepareEngineLibraries()
{
	// Kept for the process: the libraries stay initialised.
	static fwRefContainer<Component> resources;
	static fwRefContainer<Component> files;
	// Tests the library loaded last. A failed load ends the process, so a set reference means that
	// both are there, and a repeated call does nothing.
	if (resources.GetRef())
	{
		return;
	}
	// A process of another game build (the build checks are fixed per process).
	if (const char* build = std::getenv("QUOVAN_SYNC_GAME_BUILD"))
	{
		// Comes before the libraries and the component's preparation, so that both see the chosen
		// build.
		ky::SetEnforcedGameBuild(build);
	}
	// The mount table first (the RPC description is read through it), as the
	// loader orders the two libraries.
	files = LoadComponentLibrary("vfslocal.so");
	resources = LoadComponentLibrary("resources.so");
	// The listener stays for the life of the process, and text gathers across tests until
	// ClearPrinted. Text printed before this point is not kept.
	CoreAddPrintListener([](std::string_view channel, const char* text) {
		std::lock_guard lock(g_printedMutex);
		g_printed.emplace_back(std::string(channel), text);
	});
	std::string dictionary = BinDirectory() + "/ostra/stategta5/clone-dictionary.bin";
	ky::PrepareStateComponent(dictionary);
	ky::RegisterStateNatives();
	Require(ky::HasCloneDictionary(), dictionary.c_str());
}

// Pieces are joined in the order they came with nothing between them, so a line printed in several
// parts still compares as one.
std::string PrintedOn(std::string_view channel)
{
	std::lock_guard lock(g_printedMutex);
	std::string text;
	for (const auto& [printedChannel, printed] : g_printed)
	{
		if (printedChannel == channel)
		{
			text += printed;
		}
	}
	return text;
}

void ClearPrinted()
{
	std::lock_guard lock(g_printedMutex);
	g_printed.clear();
}

TestInstance::TestInstance(std::initializer_list<std::pair<std::string, std::string>> presets)
    : m_root(std::filesystem::temp_directory_path().string())
{
	console::CreateContext(console::GetDefaultContext(), &m_context);
	SetComponent(m_context);
	for (const auto& [name, value] : presets)
	{
		Run({"set", name, value});
	}
	// The length-hack process asks every instance for 16-bit ids.
	const char* lengthHack = std::getenv("QUOVAN_SYNC_LENGTH_HACK");
	// Runs after the presets and therefore wins over a preset of the same name.
	if (lengthHack && std::string(lengthHack) == "1")
	{
		Run({"set", "tandem_enableBeyond", "true"});
	}
}

// The command runs with the console's rights, held just for this call. The arguments are passed
// already split, so a value with spaces stays one argument.
void TestInstance::Run(const std::vector<std::string>& arguments)
{
	se::ScopedPrincipal console(se::Principal{"system.console"});
	m_context->ExecuteSingleCommandDirect(ProgramArguments(arguments));
}

TestInstance::~TestInstance()
{
	// A client's state bag reaches into the engine's bag component, which
	// the base releases before the client registry: the clients go first.
	if (!HasComponent<ky::ClientRegistry>())
	{
		return;
	}
	auto registry = GetComponent<ky::ClientRegistry>();
	std::vector<ky::ClientRef> clients;
	// The clients are gathered first, so the registry is not changed while it is being walked.
	registry->ForAllClients([&clients](const ky::ClientRef& client) { clients.push_back(client); });
	for (const ky::ClientRef& client : clients)
	{
		registry->RemoveClient(client);
	}
}

// The settings come first and the engine last, because the engine attaches to the registry, the
// resource manager and the handler map set just before it.
void TestInstance::Create()
{
	ky::SetUpSettings(this);
	ky::SetUpWantedLevelNatives(this);
	SetComponent(MakeRef<ky::ClientRegistry>());
	SetComponent(fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager()));
	auto handlers = MakeRef<ky::HandlerMapComponent>();
	SetComponent(handlers);
	ky::SetUpEngineWith(this, *handlers);
}

std::string TestInstance::Value(const std::string& name)
{
	auto entry = m_context->GetVariableManager()->FindEntryRaw(name);
	return entry ? entry->GetValueString() : std::string("<none>");
}

// The guid joins name and slot, as `guid-a0` for client a in slot 0, so two clients of one
// instance differ even under the same name.
ky::ClientRef MakeClient(ky::ServerInstanceBase& instance, uint32_t slot, const std::string& name)
{
	auto registry = instance.GetComponent<ky::ClientRegistry>();
	ky::ClientRef client = registry->MakeClient("guid-" + name + std::to_string(slot));
	client->SetName(name);
	registry->AssignSlotId(client);
	EXPECT_EQ(client->GetSlotId(), slot) << "clients take the lowest free slot";
	client->SetPeer(int32_t(100 + slot), net::PeerAddress());
	// A client made where an earlier test's was starts with nothing sent.
	ForgetSent(client);
	// Set before the registry is told of the connection, so packets sent during that step are kept
	// too.
	client->SetNetworkMetricsSendCallback(&KeepSent);
	registry->HandleConnectedClient(client);
	return client;
}

void Join(ky::ServerInstanceBase& instance, const ky::ClientRef& client)
{
	instance.GetComponent<ky::ClientRegistry>()->OnClientJoined(client);
}

std::vector<ky::ClientRef> ServedClients(ky::ServerInstanceBase& instance)
{
	std::vector<ky::ClientRef> clients;
	instance.GetComponent<ky::ClientRegistry>()->ForAllClients(
	    [&clients](const ky::ClientRef& client) { clients.push_back(client); });
	return clients;
}

void EngineCase::SetUp()
{
	instance = new TestInstance({{"tandem", "legacy"}});
	// The case holds the instance by a raw pointer, and this reference keeps it alive until
	// TearDown releases it.
	instance->AddRef();
	instance->Create();
	engine = instance->Engine();
	ASSERT_NE(engine, nullptr);
	engine->links.hasLivePeer = [](const ky::ClientRef&) { return true; };
	a = MakeClient(*instance, 0, "a");
	b = MakeClient(*instance, 1, "b");
}

void EngineCase::Spawn(const ky::ClientRef& owner, uint16_t uniqifier, uint16_t objectId, uint32_t type,
                       const std::vector<uint8_t>& body)
{
	sync_test::Bits bits;
	// One stream carries three commands: a timestamp, the creation with token 0 and no data, and
	// the sync with the body. The creation must precede the sync, which names the entity by the
	// same ids.
	bits.u(3, 5).u(32, 1000);
	Create(bits, uniqifier, objectId, 0, type);
	Sync(bits, uniqifier, objectId, body);
	engine->ParseClonePacket(owner, Bytes(bits));
}

void EngineCase::TearDown()
{
	// The case's own references go first; a client kept past the release would reach through its
	// state bag into an engine that is gone.
	a.reset();
	b.reset();
	instance->Release();
}

void EventRecordingCase::SetUp()
{
	EngineCase::SetUp();
	auto manager = instance->GetComponent<ky::ResourceManager>();
	m_events = manager->GetComponent<ky::ResourceEventManagerComponent>().GetRef();
	m_cookie = m_events->OnEventTriggered.Connect(
	    [this](const std::string& name, const std::string& payload, const std::string&, bool* canceled) {
		    // Recorded before the name is compared, so a cancelled event is listed as well.
		    triggered.emplace_back(name, payload);
		    if (name == cancelEvent)
		    {
			    *canceled = true;
		    }
		    return true;
	    },
	    0);
}

void EventRecordingCase::TearDown()
{
	// The handler captures this case, and the manager is held by a raw pointer, so the connection
	// is cut while the instance still exists.
	m_events->OnEventTriggered.Disconnect(m_cookie);
	EngineCase::TearDown();
}

std::vector<std::string> EventRecordingCase::TriggeredNames() const
{
	std::vector<std::string> names;
	for (const auto& [name, payload] : triggered)
	{
		names.push_back(name);
	}
	return names;
}

// Compares the first four bytes of each packet with the type and answers copies, leaving the store
// as it was. A packet shorter than four bytes counts as type 0.
std::vector<std::vector<uint8_t>> SentTo(const ky::ClientRef& client, uint32_t type)
{
	std::lock_guard lock(g_sentMutex);
	std::vector<std::vector<uint8_t>> packets;
	for (const auto& packet : g_sent[client.get()])
	{
		uint32_t sentType = 0;
		if (packet.size() >= 4)
		{
			std::memcpy(&sentType, packet.data(), 4);
		}
		if (sentType == type)
		{
			packets.push_back(packet);
		}
	}
	return packets;
}

void ForgetSent(const ky::ClientRef& client)
{
	std::lock_guard lock(g_sentMutex);
	g_sent.erase(client.get());
}

// The packet is four bytes of type, eight of frame word and then an LZ4 block from byte 12. A
// shorter packet fails the test and gives a zeroed result.
PackedAcks DecodeAcks(const std::vector<uint8_t>& packet)
{
	PackedAcks acks{};
	EXPECT_GE(packet.size(), 12u);
	if (packet.size() < 12)
	{
		return acks;
	}
	std::memcpy(&acks.frameWord, packet.data() + 4, 8);
	// The size is also a limit: a body that unpacks to more than 16384 bytes makes LZ4 answer a
	// negative number. The body then becomes empty and no entry is read.
	std::vector<uint8_t> body(16384);
	int n = LZ4_decompress_safe(reinterpret_cast<const char*>(packet.data() + 12), reinterpret_cast<char*>(body.data()),
	                            int(packet.size() - 12), int(body.size()));
	EXPECT_GT(n, 0);
	body.resize(size_t(std::max(n, 0)));
	ky::BitBuffer bits{std::span<const uint8_t>(body)};
	for (;;)
	{
		uint32_t kind = 0;
		// The list ends at kind 7 or where the bits run out, so a missing end mark does not loop
		// for ever.
		if (!bits.ReadBits(kind, 3) || kind == 7)
		{
			break;
		}
		AckEntry entry{kind, 0, 0};
		// Kind 5 carries a single 32-bit value and leaves the second at 0; the other kinds carry
		// two fields, the first as wide as sync_test::W13() says.
		if (kind == 5)
		{
			bits.ReadBits(entry.first, 32);
		}
		else
		{
			bits.ReadBits(entry.first, sync_test::W13());
			bits.ReadBits(entry.second, 16);
		}
		acks.entries.push_back(entry);
	}
	return acks;
}

std::string NativeCall::Run(const char* native)
{
	// Cleared so that results of an earlier Run on the same object cannot pass for those of this
	// one.
	std::memset(slots, 0, sizeof(slots));
	std::copy_n(arguments.begin(), std::min(arguments.size(), std::size(slots)), slots);
	auto handler = ky::ScriptEngine::GetNativeHandler(ky::HashNativeName(native));
	EXPECT_TRUE(handler.has_value()) << native << " is not registered";
	if (!handler)
	{
		return "unregistered";
	}
	ky::ScriptContext context(slots, int32_t(arguments.size()));
	// Declared outside the condition so that the description lives through the handler's call, not
	// just to the end of the inner block.
	std::optional<ky::NativeCallArguments> described;
	if (record)
	{
		described.emplace(slots, ky::HashNativeName(native), *record);
	}
	try
	{
		(*handler)(context);
	}
	catch (const std::exception& error)
	{
		return error.what();
	}
	return "";
}

// Takes the slot's first four bytes, the low half on a little-endian machine, which is where
// FloatArgument puts the bits.
float NativeCall::Float(int slot) const
{
	float value;
	std::memcpy(&value, &slots[slot], sizeof(value));
	return value;
}

uint64_t CallNative(const char* native, const std::vector<uint64_t>& arguments,
                    std::optional<ky::ArgumentRecord> record)
{
	NativeCall call{ arguments, std::move(record) };
	EXPECT_EQ(call.Run(native), "") << native;
	return call.slots[0];
}

ky::ArgumentRecord TextAt(int slot, const std::string& text)
{
	ky::ArgumentRecord record(ky::ArgumentKind::Unknown);
	record.MarkText(slot, text.size());
	return record;
}

// The upper half of the slot is zero: 1.0f gives 0x3F800000.
uint64_t FloatArgument(float value)
{
	uint32_t bits;
	std::memcpy(&bits, &value, sizeof(bits));
	return bits;
}

// Put writes as many bytes as its argument's type has, so the widths of the two hashes come from
// what the hash functions return.
MessageBytes& MessageBytes::RpcHead(const char* native)
{
	return Put(ky::HashName("msgRpcNative", ky::NameCase::AsWritten)).Put(ky::HashNativeName(native)).Put(uint32_t(0xFFFFFFFF));
}

MessageBytes& MessageBytes::Floats(std::initializer_list<float> values)
{
	for (float value : values)
	{
		// Narrowed to 32 bits because FloatArgument answers a whole slot; without the cast each
		// float would take eight bytes instead of four.
		Put(uint32_t(FloatArgument(value)));
	}
	return *this;
}

// The id lies in bytes 16 to 19, so at least 20 bytes are needed.
uint32_t RpcCreationIdOf(const std::vector<uint8_t>& message)
{
	uint32_t id = 0;
	if (message.size() >= 20)
	{
		std::memcpy(&id, message.data() + 16, sizeof(id));
	}
	return id;
}

// The length field has 12 bits, so a body holds at most 4095 bytes. The data follows directly,
// without alignment to a byte.
sync_test::Bits& Create(sync_test::Bits& bits, uint16_t uniqifier, uint16_t objectId, uint32_t token, uint32_t type,
                        const std::vector<uint8_t>& data)
{
	bits.u(3, 1).u(16, uniqifier).u(13, objectId).u(32, token).u(ky::game::Traits::kTypeFieldBits, type).u(12, data.size());
	for (uint8_t byte : data)
	{
		bits.u(8, byte);
	}
	return bits;
}

// Has neither token nor type, since the creation gave them. With no data the command is 3 + 16 +
// 13 + 12 = 44 bits long.
sync_test::Bits& Sync(sync_test::Bits& bits, uint16_t uniqifier, uint16_t objectId, const std::vector<uint8_t>& data)
{
	bits.u(3, 2).u(16, uniqifier).u(13, objectId).u(12, data.size());
	for (uint8_t byte : data)
	{
		bits.u(8, byte);
	}
	return bits;
}

std::vector<uint8_t> Bytes(const sync_test::Bits& bits)
{
	return bits.bytes();
}

namespace
{
// The step of a 12-bit offset within a sector: 54 / 4095 across and 69 / 4095 in height.
constexpr float kSectorXY = 0.013186814f;
constexpr float kSectorZ = 0.016849818f;

// Splits each coordinate into a sector number and an offset in it. For x = 100 the sector is
// floor(1.85) + 512 = 513 and the offset (100 - 54) / 0.013186814, rounded to 3488. Rounding down
// keeps offsets positive below zero: x = -10 gives sector 511 and offset 3337. The fields hold x
// and y from -27648 to just under 27648, and z from -1700 to just under 2716.
void SectorNodes(sync_test::Bits& bits, float x, float y, float z, bool player)
{
	auto sector = [](float c) { return int(std::floor(c / 54.0f)) + 512; };
	int sx = sector(x);
	int sy = sector(y);
	int sz = int(std::floor((z + 1700.0f) / 69.0f));
	auto offset = [](float c, int s) { return uint32_t(std::lround((c - float(s - 512) * 54.0f) / kSectorXY)); };
	// Each node is a presence bit, its length in 13 bits and its content. 26 is 10 + 10 + 6 for
	// the sector, and 36 is three offsets of 12; a player's node has one more bit in front, hence
	// 37.
	bits.u(1, 1).u(13, 26).u(10, sx).u(10, sy).u(6, sz);
	if (player)
	{
		bits.u(1, 1).u(13, 37).u(1, 0);
	}
	else
	{
		bits.u(1, 1).u(13, 36);
	}
	bits.u(12, offset(x, sx)).u(12, offset(y, sy)).u(12, uint32_t(std::lround((z + 1700.0f - float(sz) * 69.0f) / kSectorZ)));
}

std::vector<uint8_t> DecompressFrame(const std::vector<uint8_t>& packet)
{
	// A packet with nothing after its 12-byte header skips the decompression and fails like a
	// broken block, with an empty body.
	std::vector<uint8_t> body(16384);
	int n = packet.size() > 12 ? LZ4_decompress_safe(reinterpret_cast<const char*>(packet.data() + 12),
	                                                 reinterpret_cast<char*>(body.data()), int(packet.size() - 12),
	                                                 int(body.size()))
	                           : -1;
	EXPECT_GT(n, 0);
	body.resize(size_t(std::max(n, 0)));
	return body;
}
}

std::vector<uint8_t> PlayerPositionBody(float x, float y, float z)
{
	sync_test::Bits bits;
	// These six bits stand before the position nodes, and their number and order decide where the
	// reader finds the sector.
	bits.u(1, 0).u(1, 0).u(1, 1).u(1, 0).u(1, 0).u(1, 0);
	SectorNodes(bits, x, y, z, true);
	return bits.bytes();
}

std::vector<uint8_t> VehiclePositionBody(float x, float y, float z, bool scriptState)
{
	sync_test::Bits bits;
	if (scriptState)
	{
		// The script state is the 13-bit length 3 followed by three zero bits. The single bits
		// around it and in the loop below keep their places, because a reader takes them one by
		// one.
		bits.u(1, 1).u(1, 1).u(1, 1).u(1, 0).u(1, 1).u(1, 1).u(13, 3).u(3, 0).u(1, 0).u(1, 0).u(1, 0);
		for (int i = 0; i < 6; ++i)
		{
			bits.u(1, 0);
		}
	}
	else
	{
		bits.u(1, 0).u(1, 0);
	}
	bits.u(1, 1);
	SectorNodes(bits, x, y, z, false);
	return bits.bytes();
}

PackedClones DecodeClones(const std::vector<uint8_t>& packet)
{
	PackedClones clones;
	if (packet.size() < 12)
	{
		ADD_FAILURE() << "a frame shorter than its header";
		return clones;
	}
	std::memcpy(&clones.frameWord, packet.data() + 4, 8);
	std::vector<uint8_t> body = DecompressFrame(packet);
	ky::BitBuffer bits{std::span<const uint8_t>(body)};
	auto read = [&bits](int n) {
		uint32_t value = 0;
		bits.ReadBits(value, n);
		return value;
	};
	for (;;)
	{
		CloneCommand command;
		if (!bits.ReadBits(command.kind, 3) || command.kind == 7)
		{
			break;
		}
		if (command.kind == 1 || command.kind == 2)
		{
			// The object id comes before the uniqifier here, the reverse of what Create and Sync
			// write for the other direction.
			command.objectId = read(sync_test::W13());
			command.owner = read(16);
			if (command.kind == 1)
			{
				command.type = read(ky::game::Traits::kTypeFieldBits);
				command.token = read(32);
			}
			command.uniqifier = read(16);
			// The base frame is sent with its high half first, while the time of kind 5 has its
			// low half first. The value 0x100000002 would arrive as 1 then 2 here, and as 2 then 1
			// there.
			command.baseFrame = uint64_t(read(32)) << 32;
			command.baseFrame |= read(32);
			command.stamp = read(32);
			// The length is read before the bytes it counts, and sizing the vector by it sets how
			// many the loop takes.
			command.data.resize(read(12));
			for (uint8_t& byte : command.data)
			{
				byte = uint8_t(read(8));
			}
		}
		else if (command.kind == 3)
		{
			command.removeBit = read(1);
			command.objectId = read(sync_test::W13());
			command.uniqifier = read(16);
		}
		else if (command.kind == 5)
		{
			command.time = read(32);
			command.time |= uint64_t(read(32)) << 32;
		}
		else
		{
			// The width of an unknown command's fields is not known either, so the next command
			// cannot be found and decoding stops with those read so far.
			ADD_FAILURE() << "unknown clone command " << command.kind;
			break;
		}
		clones.commands.push_back(std::move(command));
	}
	return clones;
}
}
