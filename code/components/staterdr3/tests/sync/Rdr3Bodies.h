#pragma once

// rdr3 clone bodies written by the test-side tree model, for the engine's
// rdr3 cases and the benchmarks alike.

#include "TreeModel.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sync_test
{
// A body of the type's rdr3 tree for the sync kind (1 create, 2 sync) in
// which only the named nodes are present, with these bits.
std::vector<uint8_t> Rdr3Body(uint32_t type, int kind, const std::map<std::string, Bits>& nodes);

// A sync body that places the entity: its sector and the position in it
// (an object's own pair of nodes for type 6).
std::vector<uint8_t> Rdr3PositionBody(uint32_t type, float x, float y, float z = 0.0f);
}
