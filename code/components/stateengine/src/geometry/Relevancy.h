#pragma once

// The geometry of relevancy: which entities a client's player can see and
// how often each must be synchronised. The constants are one table; the
// tests below are pure functions of positions, radii and a view matrix.

#include <boost/container/small_vector.hpp>

#include <cstdint>

namespace ky::sync
{
struct PlayerCameraRecord;
struct SyncEntityState;
}

namespace ky::relevancy
{
struct Vec3
{
	float x = 0.0f;
	float y = 0.0f;
	float z = 0.0f;
};

// A player's focus: its own position, and where its camera looks from.
using FocusPositions = boost::container::small_vector<Vec3, 5>;

struct Constants
{
	// Squared distances.
	float defaultCullingRadius;
	float closeRange;
	float midRange;
	float farRange;
	// (a, b, c, w) of the six fixed planes, in test order.
	float frustumPlanes[6][4];
	float gridOrigin;
	float gridCellScale;
	int32_t gridSize;
};

inline constexpr Constants kConstants = {
	179776.0f,
	1225.0f,
	62500.0f,
	250000.0f,
	{
		{0.0f, 0.0f, -2.0001998f, -0.20001999f},
		{0.0f, 0.61736965f, -1.0f, 0.0f},
		{0.0f, -0.61736965f, -1.0f, 0.0f},
		{0.46302718f, 0.0f, -1.0f, 0.0f},
		{-0.46302718f, 0.0f, -1.0f, 0.0f},
		{0.0f, 0.0f, 0.00019991398f, 0.20001999f},
	},
	8192.0f,
	0.006666667f,
	256,
};

// The widening of the view frustum test around an entity of the type, by
// the game's table.
float FrustumRadius(int32_t type);

// Whether the point, widened by the radius, lies inside the six planes
// after the view matrix (rows of four, translation in the fourth row).
bool IsInViewFrustum(const Vec3& position, float radius, const float (&view)[16]);

// A player's camera as the tick reads it, from the record its game keeps:
// mode 1 looks from `position`, mode 2 from the player's position moved by
// `offset`; the angles turn the view about x and z.
struct PlayerCamera
{
	uint32_t mode = 0;
	Vec3 position;
	Vec3 offset;
	float pitch = 0.0f;
	float heading = 0.0f;
};

// The camera of a player's tree, read as its game's record.
PlayerCamera ReadCamera(const sync::PlayerCameraRecord& camera);

// Where the camera looks from, for a player at `own`.
Vec3 CameraEye(const PlayerCamera& camera, const Vec3& own);

// The player's position, then its camera's absolute or offset position;
// nothing without a tree.
FocusPositions GetPlayerFocusPositions(sync::SyncEntityState* player);

// A player's view matrix: the inverse of the camera's world matrix, the
// rotation by pitch (about x) and heading (about z) moved to the eye.
void ComputeViewMatrix(const Vec3& eye, float pitch, float heading, float (&view)[16]);

// The smallest squared 3D distance to a focus position; the largest float
// when there is none.
float NearestFocusDistance(const Vec3& position, const FocusPositions& focus);

// The game's vehicle types: those with a vehicle game state and its seats.
bool IsVehicleType(int32_t type);

// The world grid cell coordinate of a position component, with an offset.
int32_t GridCell(float coordinate, float offset);

struct SyncDelayFacts
{
	bool relevant = false;
	bool radiusFrequency = true;
	bool special = false;
	bool hasTree = true;
	bool inFrustum = true;
	bool hasPlayer = false;
	float nearestFocus = 0.0f;
};

// Milliseconds between two syncs of an entity to a client.
uint64_t SyncDelay(const SyncDelayFacts& facts);
}
