#pragma once

// The rdr3 engine's tests: the common engine test support, in a process
// whose game is rdr3 from the start.

#include "StateTestSupport.h"

namespace state_test
{
// rdr3 entity types the cases use.
constexpr uint32_t kRdr3Object = 6;
constexpr uint32_t kRdr3Ped = 7;
constexpr uint32_t kRdr3Player = 12;
constexpr uint32_t kRdr3DraftVehicle = 15;
}
