#pragma once

// The sector grid of both games: sector 512 starts at 0; sectors are 54 m
// wide and 69 m high, the lowest 1700 m below 0.

#include <cstdint>

namespace ky::sync
{
constexpr float kSectorOrigin = 512.0f;
constexpr float kSectorWidth = 54.0f;
constexpr float kSectorHeight = 69.0f;
constexpr float kSectorDepth = 1700.0f;

// A world position from sector numbers and the position inside the sector,
// in single precision in this order.
inline void SectorToWorld(uint32_t sectorX, uint32_t sectorY, uint32_t sectorZ, float offsetX, float offsetY, float offsetZ, float* position)
{
	position[0] = (float(sectorX) - kSectorOrigin) * kSectorWidth + offsetX;
	position[1] = (float(sectorY) - kSectorOrigin) * kSectorWidth + offsetY;
	position[2] = (float(sectorZ) * kSectorHeight + offsetZ) - kSectorDepth;
}
}
