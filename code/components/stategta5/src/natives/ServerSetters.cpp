// The server setters: scripts create vehicles, peds and objects on the
// server. Each fills a fresh tree's creation and position nodes (and its
// heading), encodes them as the nodes' first update and registers a
// server-owned entity; the world tick hands it to a client near it.
//
//   CREATE_AUTOMOBILE (model hash, x, y, z, heading)
//   CREATE_VEHICLE_SERVER_SETTER (model hash, vehicle type text, x, y, z, heading)
//   CREATE_PED (ped type, model hash, x, y, z, heading, network, script host ped)
//   CREATE_OBJECT_NO_OFFSET (model hash, x, y, z, network, mission entity, door)
//
// Each answers the new entity's script handle, or 0 when nothing was made.

#include "stategta5/src/natives/ServerSetters.h"

#include "stateengine/src/core/CallingResourceHash.h"
#include "stateengine/src/core/ServerGameState.h"

#include "ScriptContext.h"
#include "ScriptEngine.h"
#include "ServerClock.h"
#include "stategta5/src/sync/ServerTreeWriter.h"
#include "console/Console.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ky
{
namespace
{
constexpr uint32_t kMissionPopulation = 7;
// Any kind but 0 and 2 (map objects) is a created object.
constexpr uint32_t kScriptObjectKind = 4;

constexpr std::array<std::pair<std::string_view, int32_t>, 8> kVehicleTypes{ {
	{ "automobile", 0 },
	{ "bike", 1 },
	{ "boat", 2 },
	{ "heli", 4 },
	{ "plane", 9 },
	{ "submarine", 10 },
	{ "trailer", 12 },
	{ "train", 13 },
} };

struct Placement
{
	float x = 0;
	float y = 0;
	float z = 0;
	float headingDegrees = 0;
};

// The sector that holds a position and the position inside it.
struct SectorPlace
{
	sync::CSectorDataNode sector;
	float offsetX;
	float offsetY;
	float offsetZ;
};

SectorPlace SectorOf(const Placement& at)
{
	auto index = [](float value, float size) { return std::max(0.0f, std::floor(value / size)); };
	float sx = index(at.x + sync::kSectorOrigin * sync::kSectorWidth, sync::kSectorWidth);
	float sy = index(at.y + sync::kSectorOrigin * sync::kSectorWidth, sync::kSectorWidth);
	float sz = index(at.z + sync::kSectorDepth, sync::kSectorHeight);
	SectorPlace place;
	place.sector = sync::CSectorDataNode{ uint32_t(sx), uint32_t(sy), uint32_t(sz) };
	place.offsetX = at.x - (sx - sync::kSectorOrigin) * sync::kSectorWidth;
	place.offsetY = at.y - (sy - sync::kSectorOrigin) * sync::kSectorWidth;
	place.offsetZ = at.z + sync::kSectorDepth - sz * sync::kSectorHeight;
	return place;
}

// A rotation about the vertical axis as a compressed rotation: z and w of
// the unit quaternion, w (made positive) left out.
sync::CEntityOrientationDataNode OrientationOf(float headingDegrees)
{
	float half = headingDegrees * float(M_PI / 180.0) / 2.0f;
	float z = std::sin(half), w = std::cos(half);
	if (w < 0)
	{
		z = -z;
	}
	auto component = [](float value) {
		return uint32_t(std::lround(std::clamp((value + 0.70710653f) / 0.00069087103f, 0.0f, 2047.0f)));
	};
	return sync::CEntityOrientationDataNode{ 3, component(0), component(0), component(z) };
}

class TreeFiller
{
public:
	// The entity is the calling resource's script entity: without a script
	// the world tick would collect it before any client has it in scope.
	TreeFiller(ServerGameState& engine, int32_t type)
		: m_engine(engine), m_type(type), m_tree(sync::MakeSyncTree(type)),
		  m_frame(engine.worldFrame.load()), m_timestamp(uint32_t(msec().count()))
	{
		sync::CEntityScriptInfoDataNode script;
		script.scriptHash = CallingResourceHash();
		Write(script);
	}

	template<typename Data>
	TreeFiller& Write(const Data& record)
	{
		if (m_tree)
		{
			sync::WriteTreeNode(m_type, *m_tree, record, m_frame, m_timestamp);
		}
		return *this;
	}

	// The script handle of the new entity; 0, with an error naming the model,
	// when none could be made.
	int32_t Register(const char* native, uint32_t model)
	{
		sync::SyncEntityRef entity = m_tree ? m_engine.CreateEntityFromTree(m_type, m_tree) : sync::SyncEntityRef{};
		if (!entity)
		{
			console::PrintError("stategta5", "%s: no free object id for an entity of model %u (0x%08x); nothing was created.\n",
			                    native, model, model);
			return 0;
		}
		return m_engine.MakeScriptHandle(entity);
	}

private:
	ServerGameState& m_engine;
	int32_t m_type;
	std::shared_ptr<sync::SyncTreeBase> m_tree;
	uint64_t m_frame;
	uint32_t m_timestamp;
};

Placement PlacementAt(ScriptContext& context, int first, bool withHeading)
{
	return Placement{ context.GetArgument<float>(first), context.GetArgument<float>(first + 1),
		              context.GetArgument<float>(first + 2), withHeading ? context.GetArgument<float>(first + 3) : 0.0f };
}

int32_t CreateVehicle(ServerGameState& engine, const char* native, int32_t type, uint32_t model, const Placement& at)
{
	sync::CVehicleCreationDataNode creation;
	creation.modelHash = model;
	creation.populationType = kMissionPopulation;
	creation.randomSeed = uint32_t(std::rand());
	SectorPlace place = SectorOf(at);
	TreeFiller filler(engine, type);
	filler.Write(creation)
		.Write(sync::CAutomobileCreationDataNode{})
		.Write(place.sector)
		.Write(sync::CSectorPositionDataNode{ place.offsetX, place.offsetY, place.offsetZ })
		.Write(OrientationOf(at.headingDegrees));
	return filler.Register(native, model);
}

int32_t VehicleTypeByName(std::string_view name)
{
	for (const auto& [text, type] : kVehicleTypes)
	{
		if (text == name)
		{
			return type;
		}
	}
	return -1;
}

int32_t CreateAutomobile(ServerGameState& engine, ScriptContext& context)
{
	return CreateVehicle(engine, "CREATE_AUTOMOBILE", 0, context.GetHashArgument(0), PlacementAt(context, 1, true));
}

int32_t CreateVehicleServerSetter(ServerGameState& engine, ScriptContext& context)
{
	uint32_t model = context.GetHashArgument(0);
	const char* typeName = context.CheckArgument<const char*>(1);
	int32_t type = VehicleTypeByName(typeName);
	if (type < 0)
	{
		console::PrintError("stategta5", "CREATE_VEHICLE_SERVER_SETTER: unknown vehicle type \"%s\" for model %u.\n",
		                    typeName, model);
		return 0;
	}
	return CreateVehicle(engine, "CREATE_VEHICLE_SERVER_SETTER", type, model, PlacementAt(context, 2, true));
}

int32_t CreatePed(ServerGameState& engine, ScriptContext& context)
{
	uint32_t model = context.GetHashArgument(1);
	Placement at = PlacementAt(context, 2, true);
	sync::CPedCreationDataNode creation;
	creation.modelHash = model;
	creation.populationType = kMissionPopulation;
	creation.randomSeed = uint16_t(std::rand());
	SectorPlace place = SectorOf(at);
	sync::CPedSectorPosMapNode position;
	position.sectorOffsetX = place.offsetX;
	position.sectorOffsetY = place.offsetY;
	position.sectorOffsetZ = place.offsetZ;
	float heading = at.headingDegrees * float(M_PI / 180.0);
	TreeFiller filler(engine, sync::kEntityTypePed);
	filler.Write(creation).Write(place.sector).Write(position).Write(sync::CPedOrientationDataNode{ heading, heading });
	return filler.Register("CREATE_PED", model);
}

int32_t CreateObjectNoOffset(ServerGameState& engine, ScriptContext& context)
{
	uint32_t model = context.GetHashArgument(0);
	SectorPlace place = SectorOf(PlacementAt(context, 1, false));
	sync::CObjectCreationDataNode creation;
	creation.creationKind = kScriptObjectKind;
	creation.modelHash = model;
	sync::CObjectSectorPosNode position;
	position.highResolution = true;
	position.sectorOffsetX = place.offsetX;
	position.sectorOffsetY = place.offsetY;
	position.sectorOffsetZ = place.offsetZ;
	TreeFiller filler(engine, 5);
	filler.Write(creation).Write(place.sector).Write(position);
	return filler.Register("CREATE_OBJECT_NO_OFFSET", model);
}

constexpr std::pair<std::string_view, int32_t (*)(ServerGameState&, ScriptContext&)> kSetters[] = {
	{ "CREATE_AUTOMOBILE", &CreateAutomobile },
	{ "CREATE_VEHICLE_SERVER_SETTER", &CreateVehicleServerSetter },
	{ "CREATE_PED", &CreatePed },
	{ "CREATE_OBJECT_NO_OFFSET", &CreateObjectNoOffset },
};
}

bool IsServerSetter(std::string_view native)
{
	for (const auto& [name, body] : kSetters)
	{
		if (name == native)
		{
			return true;
		}
	}
	return false;
}

void RegisterServerSetters()
{
	for (const auto& [name, body] : kSetters)
	{
		ScriptEngine::RegisterNativeHandler(std::string(name), [body](ScriptContext& context) {
			ServerGameState* engine = ServerGameState::GetInstance();
			context.SetResult<int32_t>(engine ? body(*engine, context) : 0);
		});
	}
}
}
