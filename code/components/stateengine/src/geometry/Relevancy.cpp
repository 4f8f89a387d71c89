/*
 * Works out from plain geometry how often an entity is synchronised to a client. The player's
 * focus positions, its own and in camera modes 1 and 2 the camera's eye, go into
 * NearestFocusDistance. That squared distance and the frustum test are facts from which SyncDelay
 * picks the interval. Sphere radii, vehicle types and the camera record come from game::kServed.
 * The functions keep no state between calls.
 */
#include "stateengine/src/geometry/Relevancy.h"

#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <algorithm>
#include <limits>

namespace ky::relevancy
{
float FrustumRadius(int32_t type)
{
	return game::kServed.SphereRadius(type);
}

bool IsInViewFrustum(const Vec3& p, float radius, const float (&v)[16])
{
	float e[4];
	for (int i = 0; i < 4; ++i)
	{
		e[i] = p.x * v[i] + p.y * v[4 + i] + p.z * v[8 + i] + v[12 + i];
	}
	for (const auto& plane : kConstants.frustumPlanes)
	{
		// The view looks along negative z: a point at (0, 0, 10) after the matrix gives about
		// -20.2 on the first plane, so a radius of 5 leaves it outside.
		if (plane[0] * e[0] + plane[1] * e[1] + plane[2] * e[2] + plane[3] + radius < 0.0f)
		{
			return false;
		}
	}
	return true;
}

FocusPositions GetPlayerFocusPositions(sync::SyncEntityState* player)
{
	FocusPositions focus;
	if (!player || !player->syncTree)
	{
		return focus;
	}
	float position[3] = {};
	player->syncTree->GetPosition(position);
	Vec3 own{position[0], position[1], position[2]};
	focus.push_back(own);
	const auto* record = player->syncTree->GetPlayerCamera();
	if (!record)
	{
		return focus;
	}
	const PlayerCamera camera = ReadCamera(*record);
	if (camera.mode == 1 || camera.mode == 2)
	{
		focus.push_back(CameraEye(camera, own));
	}
	return focus;
}

PlayerCamera ReadCamera(const sync::PlayerCameraRecord& camera)
{
	return game::kServed.readCamera(camera);
}

Vec3 CameraEye(const PlayerCamera& camera, const Vec3& own)
{
	switch (camera.mode)
	{
		case 1:
			return camera.position;
		case 2:
			return {own.x + camera.offset.x, own.y + camera.offset.y, own.z + camera.offset.z};
		default:
			return own;
	}
}

float NearestFocusDistance(const Vec3& p, const FocusPositions& focus)
{
	float nearest = std::numeric_limits<float>::max();
	for (const Vec3& f : focus)
	{
		float dx = p.x - f.x;
		float dy = p.y - f.y;
		float dz = p.z - f.z;
		nearest = std::min(nearest, dx * dx + dy * dy + dz * dz);
	}
	return nearest;
}

bool IsVehicleType(int32_t type)
{
	return game::kServed.IsVehicle(type);
}

int32_t GridCell(float coordinate, float offset)
{
	// The clamp puts positions below the grid in cell 0. Coordinate 0 with offset 8192 gives 54.
	return int32_t(std::max(coordinate + offset, 0.0f) * kConstants.gridCellScale);
}

uint64_t SyncDelay(const SyncDelayFacts& facts)
{
	if (facts.relevant && facts.radiusFrequency && !facts.special)
	{
		uint64_t delay = !facts.hasTree || facts.inFrustum ? 50 : 150;
		if (facts.hasPlayer)
		{
			if (facts.nearestFocus > kConstants.farRange)
			{
				delay = 500;
			}
			else if (facts.nearestFocus > kConstants.midRange)
			{
				delay = 250;
			}
			else if (facts.nearestFocus < kConstants.closeRange)
			{
				// Integer division: 50 becomes 12 and 150 becomes 37.
				delay /= 4;
			}
		}
		return delay;
	}
	if (facts.special && facts.hasPlayer && facts.nearestFocus < kConstants.closeRange)
	{
		return 12;
	}
	return 50;
}
}
