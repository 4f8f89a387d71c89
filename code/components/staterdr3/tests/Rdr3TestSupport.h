#pragma once

// The rdr3 engine's tests: the common engine test support, in a process
// whose game is rdr3 from the start, and rdr3 clone bodies written by the
// test-side tree model (which shares no code with the trees).

#include "StateTestSupport.h"
#include "sync/Rdr3Bodies.h"

#include <map>
#include <string>

namespace state_test
{
// rdr3 entity types the cases use.
constexpr uint32_t kRdr3Automobile = 1;
constexpr uint32_t kRdr3Object = 6;
constexpr uint32_t kRdr3Ped = 7;
constexpr uint32_t kRdr3Player = 12;
constexpr uint32_t kRdr3DraftVehicle = 15;

using sync_test::Rdr3Body;
using sync_test::Rdr3PositionBody;

// A create body of a ped (type 7) or a vehicle with its population type.
std::vector<uint8_t> Rdr3PopulationBody(uint32_t type, uint32_t populationType);
}
