// A test component that registers five natives under their real names and
// prints what each hands back, so the test can compare with what a typed
// wrapper gives the script: a colour getter writing two out cells, a
// vector3, an object (msgpack [1, "two", true]), a text, and one that
// throws. They are registered when the server instance is made, after
// every other handler: the entity state registers its own natives of these
// names then, for the game it serves.

#include "InitFunction.h"
#include "ScriptEngine.h"
#include "ServerInstanceBase.h"

#include "console/Console.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace
{
const char kVehicles[] = "\x93\x01\xa3two\xc3";
// Written by the plate native on svMain, read by the script after the call.
char g_plate[32];

void StoreFloat(uint64_t* slot, float value)
{
	uint32_t bits = 0;
	std::memcpy(&bits, &value, sizeof(bits));
	*slot = bits;
}

void RegisterProbeNatives()
{
	ky::ScriptEngine::RegisterNativeHandler("GET_VEHICLE_COLOURS", [](ky::ScriptContext& context) {
		auto vehicle = context.GetArgument<int32_t>(0);
		*context.GetArgument<int32_t*>(1) = vehicle + 1;
		*context.GetArgument<int32_t*>(2) = -vehicle;
		context.GetSlots()[0] = 12345;
		console::Printf("typedprobe", "probe colours %d %d\n", vehicle + 1, -vehicle);
	});
	ky::ScriptEngine::RegisterNativeHandler("GET_ENTITY_COORDS", [](ky::ScriptContext& context) {
		uint64_t* slots = context.GetSlots();
		StoreFloat(&slots[0], 1.5f);
		StoreFloat(&slots[1], -2.0f);
		StoreFloat(&slots[2], 0.25f);
		console::Printf("typedprobe", "probe coords 1.5 -2.0 0.25\n");
	});
	ky::ScriptEngine::RegisterNativeHandler("GET_ALL_VEHICLES", [](ky::ScriptContext& context) {
		uint64_t* slots = context.GetSlots();
		slots[0] = reinterpret_cast<uintptr_t>(kVehicles);
		slots[1] = sizeof(kVehicles) - 1;
		console::Printf("typedprobe", "probe vehicles 1 two true\n");
	});
	ky::ScriptEngine::RegisterNativeHandler("GET_VEHICLE_NUMBER_PLATE_TEXT", [](ky::ScriptContext& context) {
		std::snprintf(g_plate, sizeof(g_plate), "PLATE%d", context.GetArgument<int32_t>(0));
		context.GetSlots()[0] = reinterpret_cast<uintptr_t>(g_plate);
		console::Printf("typedprobe", "probe plate %s\n", g_plate);
	});
	ky::ScriptEngine::RegisterNativeHandler("SET_ENTITY_HEADING", [](ky::ScriptContext&) {
		throw std::runtime_error("no such entity");
	});
}

InitFunction g_probe([] {
	ky::ServerInstanceBase::OnServerCreate.Connect(
	    [](ky::ServerInstanceBase*) {
		    RegisterProbeNatives();
		    return true;
	    },
	    std::numeric_limits<int>::max());
});
}
