// The common table of entity natives: which accessor, which field, how it
// becomes the result and what answers without the node. The computed
// accessors (position, rotation and the out-value slots) write into the
// scratch.

#include "stateengine/src/natives/EntityReaderRows.h"
#include "stateengine/src/core/GameTraits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace ky::entity_readers
{
// Describes entity natives as constant rows and supplies the readers whose values must be
// computed. On a call, the handler runs the row's reader, treats the returned pointer as a record
// and reads the row's field from it; null sends it to the second source, then to the absent value.
// The computed readers write into the caller's Scratch, so their pointer lasts no longer than that
// Scratch. ReaderRows lays the served game's rows over the common ones once; registration then
// keeps pointers into that list, so it must not change or move afterwards.
const void* PositionOf(SyncTreeBase& tree, Scratch& scratch)
{
	// The coordinates row reads this back as three consecutive floats from offset 0, so the
	// position has to start at the front of the scratch.
	tree.GetPosition(scratch.floats);
	// Never null, so once the entity and its tree exist, the coordinates row has a record and its
	// absent value is not used.
	return scratch.floats;
}

namespace
{
// Double on purpose of precision: the angle is multiplied in double and rounded to float once, at
// the cast where it is stored.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// A compressed rotation: three 11-bit components and the index of the one
// left out, rebuilt from the unit length.
void QuaternionOf(uint32_t omitted, uint32_t c1, uint32_t c2, uint32_t c3, float* quaternion)
{
	// Maps 0..2047 linearly onto about -0.7071..+0.7071. That range is enough when the omitted
	// component is the largest, since no other one can then exceed the square root of one half. No
	// code gives exactly zero: 1023 becomes about -0.000345 and 1024 about +0.000345, so angles
	// near zero come out as a few hundredths of a degree.
	const float sent[3] = { float(c1) * 0.00069087103f - 0.70710653f, float(c2) * 0.00069087103f - 0.70710653f,
		                    float(c3) * 0.00069087103f - 0.70710653f };
	// The squares of a unit quaternion sum to 1, so this is the square of the omitted component.
	// Three values of 2047 sum to about 1.5 and leave about -0.5, which is why the root below
	// needs a floor.
	float rest = 1.0f - (sent[0] * sent[0] + sent[1] * sent[1] + sent[2] * sent[2]);
	// `i` walks the four output slots and `next` the three sent values; `next` advances only on
	// slots that take a sent value.
	for (uint32_t i = 0, next = 0; i < 4; ++i)
	{
		// The mask keeps the index within 0..3, so exactly one slot takes the root and `next`
		// stops at the last sent value. With omitted = 1 the result is sent[0], root, sent[1],
		// sent[2]. The floor at 0 prevents a NaN from a negative rest. The root is taken as
		// positive, which fits any rotation because a quaternion and its negative describe the
		// same one.
		quaternion[i] = i == (omitted & 3) ? std::sqrt(std::max(rest, 0.0f)) : sent[next++];
	}
}

// Euler angles in degrees, in the game's default order (Z, then X, then Y).
void EulerOf(const float* q, float* rotation)
{
	// Slot order is x, y, z, w, the order QuaternionOf fills; an omitted index of 3 therefore
	// means w was rebuilt.
	const float x = q[0], y = q[1], z = q[2], w = q[3];
	// Rounding, or a rest floored at 0, can carry the sine slightly past 1, and asin would then
	// return NaN. The clamp turns such a value into exactly 90 or -90 degrees.
	float sinX = std::clamp(2.0f * (y * z + w * x), -1.0f, 1.0f);
	// asin limits X to -90..90 degrees, while the two atan2 results below cover the full
	// -180..180.
	rotation[0] = float(std::asin(sinX) * kDegreesPerRadian);
	// Both arguments are needed for the quadrant: a plain arctangent of their quotient would fold
	// Y into -90..90 and divide by zero at a right angle.
	rotation[1] = float(std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (x * x + y * y)) * kDegreesPerRadian);
	// This is the component the heading row uses. A quarter turn about Z has z = w = 0.7071,
	// giving atan2(1, 0), so 90 degrees; the opposite turn gives -90, which the heading row wraps
	// to 270.
	rotation[2] = float(std::atan2(-2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z)) * kDegreesPerRadian);
}

}

// Takes the packed entity orientation first, then the object's own record, and returns null when
// the tree has neither. RotationOf relies on that null to move on to peds.
const void* OrientationOf(SyncTreeBase& tree, Scratch& scratch)
{
	// Filled by exactly one of the branches below; all of them leave degrees here, in X, Y, Z
	// order.
	float rotation[3] = {};
	// Left unset because QuaternionOf writes all four slots before EulerOf reads them.
	float quaternion[4];
	if (const auto* entity = tree.GetEntityOrientation())
	{
		// The four packed values are unpacked and turned into degrees in two steps, the same pair
		// used below for an object without plain angles.
		QuaternionOf(entity->omittedComponent, entity->component1, entity->component2, entity->component3, quaternion);
		EulerOf(quaternion, rotation);
	}
	else if (const auto* object = tree.GetObjectOrientation())
	{
		// An object record carries its rotation in one of two forms, and this flag selects the
		// members to read. Reading the other form would give angles unrelated to the object.
		if (object->hasEulerAngles)
		{
			// The angles are in radians and already separate, so scaling is enough: 1.5708 becomes
			// about 90. They are not wrapped, so a value beyond a full turn stays beyond it.
			rotation[0] = float(object->angleX * kDegreesPerRadian);
			rotation[1] = float(object->angleY * kDegreesPerRadian);
			rotation[2] = float(object->angleZ * kDegreesPerRadian);
		}
		else
		{
			// Same packing as the entity orientation, hence the same unpacking.
			QuaternionOf(object->omittedComponent, object->component1, object->component2, object->component3, quaternion);
			EulerOf(quaternion, rotation);
		}
	}
	else
	{
		// Null means "no such record", not "no rotation": the handler then tries the row's second
		// source or answers the absent value, whereas three zeros would be reported as a real
		// rotation.
		return nullptr;
	}
	// The local array ends with this call, so the angles go into the caller's scratch. X, Y and Z
	// land at byte offsets 0, 4 and 8, which ScratchFloat(0) and ScratchFloat(2) address.
	std::memcpy(scratch.bytes, rotation, sizeof(rotation));
	return scratch.bytes;
}

namespace
{
// The rotation of a vehicle, pickup or object, or of a ped (its current
// heading about the vertical axis), degrees.
const void* RotationOf(SyncTreeBase& tree, Scratch& scratch)
{
	// Peds are tried only after this fails; on success the scratch already holds the three angles.
	if (const void* rotation = OrientationOf(tree, scratch))
	{
		return rotation;
	}
	// Peds have a separate orientation record, which OrientationOf does not look at.
	const auto* ped = tree.GetPedOrientation();
	if (ped == nullptr)
	{
		// None of the three orientation records is there, so both the rotation and the heading row
		// answer their absent value.
		return nullptr;
	}
	// X and Y are zero because only a heading is reported for a ped. The heading is read through
	// the served game's traits and scaled from radians: -1.5708 gives a Z of about -90 in
	// GET_ENTITY_ROTATION and 270 in GET_ENTITY_HEADING.
	const float rotation[3] = { 0, 0, float(game::kServed.pedHeading(*ped) * kDegreesPerRadian) };
	// Same layout as OrientationOf leaves, so one field reference per row serves vehicles, objects
	// and peds alike.
	std::memcpy(scratch.bytes, rotation, sizeof(rotation));
	return scratch.bytes;
}

// Elements are plain ReaderRow, so Row must add no data of its own or it would be sliced off here.
// Indexed and Outs both set `count`, and Indexed and Choice both set `argument`, so neither pair
// can share a row. Outs(n) and vector rows read consecutive fields of one type, which ties them to
// the member order of the record; for text, n is the character count. The index is checked before
// the gate: seats use Indexed(1, 32), so -1 reads entry 0, 30 reads entry 31, and 31 answers the
// outside value.
constexpr ReaderRow kRows[] = {
	// Entities.
	Row("GET_ENTITY_COORDS", Result::Vector, &PositionOf, ScratchFloat(0)),
	Row("GET_ENTITY_ROTATION", Result::Vector, &RotationOf, ScratchFloat(0)),
	Row("GET_ENTITY_HEADING", Result::Float, &RotationOf, ScratchFloat(2)).As(Convert::WrapDegrees),
	Row("GET_ENTITY_VELOCITY", Result::Vector, KY_RECORD(GetVelocity), KY_F(CPhysicalVelocityDataNode, velocityX)),
	Row("GET_ENTITY_SPEED", Result::Float, KY_RECORD(GetVelocity), KY_F(CPhysicalVelocityDataNode, velocityX))
		.As(Convert::Length),
	Row("GET_ENTITY_ROTATION_VELOCITY", Result::Vector, KY_RECORD(GetAngVelocity), KY_F(AngularVelocityRecord, angVelocityX)),
	Row("GET_ENTITY_COLLISION_DISABLED", Result::Bool, kScriptState, KY_F(CEntityScriptGameStateDataNode, usesCollision))
		.As(Convert::Not),
	Row("IS_ENTITY_POSITION_FROZEN", Result::Bool, kScriptState, KY_F(CEntityScriptGameStateDataNode, isPositionFrozen)),
	// Only the script's name hash travels: it is the answer, as text.
	Row("GET_ENTITY_SCRIPT", Result::Text, &ValueOf<&SyncTreeBase::GetScriptHash, uint32_t>, kScratchU32)
		.As(Convert::HashText),
	Row("GET_ENTITY_MODEL", Result::Int, &ValueOf<&SyncTreeBase::GetModelHash, uint32_t>, kScratchU32),
	Row("GET_ENTITY_POPULATION_TYPE", Result::Int, &ValueOf<&SyncTreeBase::GetPopulationType, uint32_t>, kScratchU32),
	// A script's "no longer needed" turns a mission entity into an ambient one.
	Row("HAS_ENTITY_BEEN_MARKED_AS_NO_LONGER_NEEDED", Result::Bool, &ValueOf<&SyncTreeBase::GetPopulationType, uint32_t>,
		kScratchU32)
		.As(Convert::Equals, 5),
	Row("IS_ENTITY_VISIBLE", Result::Bool, &ValueOf<&SyncTreeBase::IsEntityVisible, bool>, kScratchBool),
	Row("GET_ENTITY_ATTACHED_TO", Result::Handle, KY_RECORD(GetAttachment), KY_F(AttachRecord, attachedToId))
		.Gated(Gate::NonZero, KY_F(AttachRecord, isAttached)),
	Row("GET_ENTITY_HEALTH", Result::Int, kVehicleHealth, KY_F(CVehicleHealthDataNode, health))
		.Or(kPedHealth, KY_F(CPedHealthDataNode, health)),
	Row("GET_ENTITY_MAX_HEALTH", Result::Int, kPedHealth, KY_F(CPedHealthDataNode, maxHealth)),

	// Vehicle state.
	Row("GET_VEHICLE_RADIO_STATION_INDEX", Result::Int, kVehicleState, KY_F(CVehicleGameStateDataNode, radioStation)),
	Row("GET_IS_VEHICLE_ENGINE_RUNNING", Result::Bool, kVehicleState, KY_F(CVehicleGameStateDataNode, isEngineOn)),
	Row("IS_VEHICLE_ENGINE_STARTING", Result::Bool, kVehicleState, KY_F(CVehicleGameStateDataNode, isEngineStarting)),
	Row("GET_VEHICLE_HANDBRAKE", Result::Bool, kVehicleState, KY_F(CVehicleGameStateDataNode, handbrake)),
	// The default headlights have no colour index: 255.
	Row("GET_VEHICLE_HEADLIGHTS_COLOUR", Result::Int, kVehicleState, KY_F(CVehicleGameStateDataNode, headlightsColour))
		.Gated(Gate::Zero, KY_F(CVehicleGameStateDataNode, defaultHeadlights), 255),
	Row("IS_VEHICLE_SIREN_ON", Result::Bool, kVehicleState, KY_F(CVehicleGameStateDataNode, sirenOn)),
	Row("GET_VEHICLE_DOOR_LOCK_STATUS", Result::Int, kVehicleState, KY_F(CVehicleGameStateDataNode, lockStatus)),
	Row("GET_VEHICLE_DOOR_STATUS", Result::Int, kVehicleState, KY_AT(CVehicleGameStateDataNode, doorPositions))
		.Indexed(0, 7)
		.Gated(Gate::BitAtIndex, KY_F(CVehicleGameStateDataNode, doorsOpen)),
	Row("GET_VEHICLE_LIGHTS_STATE", Result::Outs, kVehicleState, KY_F(CVehicleGameStateDataNode, lightsOn)).Outs(2),
	Row("HAS_VEHICLE_BEEN_OWNED_BY_PLAYER", Result::Bool, kVehicleState, KY_F(CVehicleGameStateDataNode, hasBeenOwnedByPlayer)),
	Row("GET_VEHICLE_DOORS_LOCKED_FOR_PLAYER", Result::Int, kVehicleState, KY_F(CVehicleGameStateDataNode, lockedPlayers))
		.Gated(Gate::NonZero, KY_F(CVehicleGameStateDataNode, hasLockedPlayers)),
	// Seat -1 is the driver's, at index 0.
	Row("GET_PED_IN_VEHICLE_SEAT", Result::Handle, kVehicleState, KY_AT(CVehicleGameStateDataNode, occupants)).Indexed(1, 32),
	Row("GET_LAST_PED_IN_VEHICLE_SEAT", Result::Handle, kVehicleState, KY_AT(CVehicleGameStateDataNode, lastOccupants))
		.Indexed(1, 32),

	// Vehicle appearance.
	Row("GET_VEHICLE_COLOURS", Result::Outs, kAppearance, KY_F(CVehicleAppearanceDataNode, primaryColour)).Outs(2),
	Row("GET_VEHICLE_EXTRA_COLOURS", Result::Outs, kAppearance, KY_F(CVehicleAppearanceDataNode, pearlescentColour)).Outs(2),
	Row("GET_VEHICLE_INTERIOR_COLOUR", Result::Outs, kAppearance, KY_F(CVehicleAppearanceDataNode, interiorColour)).Outs(1),
	Row("GET_VEHICLE_DASHBOARD_COLOUR", Result::Outs, kAppearance, KY_F(CVehicleAppearanceDataNode, dashboardColour)).Outs(1),
	Row("GET_IS_VEHICLE_PRIMARY_COLOUR_CUSTOM", Result::Bool, kAppearance,
		KY_F(CVehicleAppearanceDataNode, isPrimaryColourCustom)),
	Row("GET_IS_VEHICLE_SECONDARY_COLOUR_CUSTOM", Result::Bool, kAppearance,
		KY_F(CVehicleAppearanceDataNode, isSecondaryColourCustom)),
	Row("GET_VEHICLE_CUSTOM_PRIMARY_COLOUR", Result::Outs, kAppearance, KY_F(CVehicleAppearanceDataNode, customPrimaryR)).Outs(3),
	Row("GET_VEHICLE_CUSTOM_SECONDARY_COLOUR", Result::Outs, kAppearance, KY_F(CVehicleAppearanceDataNode, customSecondaryR))
		.Outs(3),
	Row("GET_VEHICLE_DIRT_LEVEL", Result::Float, kAppearance, KY_F(CVehicleAppearanceDataNode, dirtLevel)),
	Row("IS_VEHICLE_EXTRA_TURNED_ON", Result::Bool, kAppearance, KY_F(CVehicleAppearanceDataNode, extras))
		.Indexed(0, 16)
		.Gated(Gate::BitAtIndex, KY_F(CVehicleAppearanceDataNode, extras)),
	Row("GET_VEHICLE_LIVERY", Result::Int, kAppearance, KY_F(CVehicleAppearanceDataNode, livery)),
	Row("GET_VEHICLE_ROOF_LIVERY", Result::Int, kAppearance, KY_F(CVehicleAppearanceDataNode, roofLivery)),
	Row("GET_VEHICLE_WHEEL_TYPE", Result::Int, kAppearance, KY_F(CVehicleAppearanceDataNode, wheelType)),
	Row("GET_VEHICLE_WINDOW_TINT", Result::Int, kAppearance, KY_F(CVehicleAppearanceDataNode, windowTint)),
	Row("GET_VEHICLE_TYRE_SMOKE_COLOR", Result::Outs, kAppearance, KY_F(CVehicleAppearanceDataNode, tyreSmokeR)).Outs(3),
	Row("GET_VEHICLE_NUMBER_PLATE_TEXT", Result::Text, kAppearance, KY_AT(CVehicleAppearanceDataNode, plateText)).Outs(8),
	Row("GET_VEHICLE_NUMBER_PLATE_TEXT_INDEX", Result::Int, kAppearance, KY_F(CVehicleAppearanceDataNode, plateTextIndex)),
	Row("GET_VEHICLE_HORN_TYPE", Result::Int, kAppearance, KY_F(CVehicleAppearanceDataNode, hornType)),

	// Vehicle health and damage.
	Row("GET_VEHICLE_ENGINE_HEALTH", Result::Float, kVehicleHealth, KY_F(CVehicleHealthDataNode, engineHealth)),
	Row("GET_VEHICLE_PETROL_TANK_HEALTH", Result::Float, kVehicleHealth, KY_F(CVehicleHealthDataNode, petrolTankHealth)),
	Row("GET_VEHICLE_BODY_HEALTH", Result::Float, kVehicleHealth, KY_F(CVehicleHealthDataNode, bodyHealth)),
	Row("IS_VEHICLE_TYRE_BURST", Result::Bool, kVehicleHealth, KY_AT(CVehicleHealthDataNode, tyreStatus))
		.As(Convert::TyreBurst)
		.Indexed(0, 16)
		.Gated(Gate::Zero, KY_F(CVehicleHealthDataNode, tyresFine)),
	Row("HAS_VEHICLE_BEEN_DAMAGED_BY_BULLETS", Result::Bool, kDamage, KY_F(CVehicleDamageStatusDataNode, bulletDamaged)),
	// Intact unless the node reports broken windows and this one among them.
	Row("IS_VEHICLE_WINDOW_INTACT", Result::Bool, kDamage, KY_AT(CVehicleDamageStatusDataNode, windowBroken))
		.As(Convert::Not)
		.Absent(1)
		.Indexed(0, 8, 1)
		.Gated(Gate::NonZero, KY_F(CVehicleDamageStatusDataNode, hasBrokenWindows), 1),

	// Boats, planes, helis, trains and steering.
	Row("IS_BOAT_ANCHORED_AND_FROZEN", Result::Bool, kBoat, KY_F(CBoatGameStateDataNode, isAnchoredAndFrozen)),
	Row("IS_BOAT_WRECKED", Result::Bool, kBoat, KY_F(CBoatGameStateDataNode, wreckValue)).As(Convert::Equals, 0),
	Row("DOES_BOAT_SINK_WHEN_WRECKED", Result::Bool, kBoat, KY_F(CBoatGameStateDataNode, wreckedAction))
		.As(Convert::Equals, 2)
		.Absent(1),
	Row("GET_LANDING_GEAR_STATE", Result::Int, kPlane, KY_F(CPlaneGameStateDataNode, landingGearState))
		.Or(kHeliControl, KY_F(CHeliControlDataNode, landingGearState)),
	Row("GET_VEHICLE_LOCK_ON_TARGET", Result::Handle, kPlane, KY_F(CPlaneGameStateDataNode, lockOnTargetId)),
	Row("GET_VEHICLE_HOMING_LOCKON_STATE", Result::Int, kPlane, KY_F(CPlaneGameStateDataNode, lockOnState)),
	Row("GET_VEHICLE_FLIGHT_NOZZLE_POSITION", Result::Float, KY_RECORD(GetPlaneControl), KY_F(CPlaneControlDataNode, nozzlePosition)),
	Row("GET_VEHICLE_STEERING_ANGLE", Result::Float, KY_RECORD(GetVehicleSteering), KY_F(CVehicleSteeringDataNode, steeringAngle)),
	Row("GET_TRAIN_CARRIAGE_ENGINE", Result::Handle, KY_RECORD(GetTrainState), KY_F(CTrainGameStateDataNode, engineCarriageId)),
	Row("GET_TRAIN_CARRIAGE_INDEX", Result::Int, KY_RECORD(GetTrainState), KY_F(CTrainGameStateDataNode, carriageIndex)),
	Row("GET_HELI_MAIN_ROTOR_HEALTH", Result::Float, kHeliHealth, KY_F(CHeliHealthDataNode, mainRotorHealth)),
	Row("GET_HELI_TAIL_ROTOR_HEALTH", Result::Float, kHeliHealth, KY_F(CHeliHealthDataNode, rearRotorHealth)),
	Row("GET_HELI_REAR_ROTOR_HEALTH", Result::Float, kHeliHealth, KY_F(CHeliHealthDataNode, rearRotorHealth)),
	Row("IS_HELI_TAIL_BOOM_BROKEN", Result::Bool, kHeliHealth, KY_F(CHeliHealthDataNode, isTailBoomBroken)),
	Row("IS_HELI_TAIL_BOOM_BREAKABLE", Result::Bool, kHeliHealth, KY_F(CHeliHealthDataNode, isTailBoomBreakable)),
	Row("GET_HELI_BODY_HEALTH", Result::Int, kHeliHealth, KY_F(CHeliHealthDataNode, bodyHealth)).Absent(1000),
	Row("GET_HELI_GAS_TANK_HEALTH", Result::Int, kHeliHealth, KY_F(CHeliHealthDataNode, gasTankHealth)).Absent(1000),
	Row("GET_HELI_ENGINE_HEALTH", Result::Int, kHeliHealth, KY_F(CHeliHealthDataNode, engineHealth)).Absent(1000),
	Row("GET_HELI_MAIN_ROTOR_DAMAGE_SCALE", Result::Float, kHeliHealth, KY_F(CHeliHealthDataNode, mainRotorDamageScale)),
	Row("GET_HELI_REAR_ROTOR_DAMAGE_SCALE", Result::Float, kHeliHealth, KY_F(CHeliHealthDataNode, rearRotorDamageScale)),
	Row("GET_HELI_TAIL_ROTOR_DAMAGE_SCALE", Result::Float, kHeliHealth, KY_F(CHeliHealthDataNode, tailRotorDamageScale)),
	Row("GET_HELI_DISABLE_EXPLODE_FROM_BODY_DAMAGE", Result::Bool, kHeliHealth,
		KY_F(CHeliHealthDataNode, disableExplodeFromBodyDamage)),
	Row("GET_HELI_YAW_CONTROL", Result::Float, kHeliControl, KY_F(CHeliControlDataNode, yawControl)),
	Row("GET_HELI_PITCH_CONTROL", Result::Float, kHeliControl, KY_F(CHeliControlDataNode, pitchControl)),
	Row("GET_HELI_ROLL_CONTROL", Result::Float, kHeliControl, KY_F(CHeliControlDataNode, rollControl)),
	Row("GET_HELI_THROTTLE_CONTROL", Result::Float, kHeliControl, KY_F(CHeliControlDataNode, throttleControl)),
	Row("GET_THRUSTER_SIDE_RCS_THROTTLE", Result::Float, kHeliControl, KY_F(CHeliControlDataNode, thrusterSideRcsThrottle)),
	Row("GET_THRUSTER_THROTTLE", Result::Float, kHeliControl, KY_F(CHeliControlDataNode, thrusterThrottle)),
	Row("GET_IS_HELI_ENGINE_RUNNING", Result::Bool, kHeliControl, KY_F(CHeliControlDataNode, isEngineOff)).As(Convert::Not),

	// Peds.
	Row("GET_VEHICLE_PED_IS_IN", Result::Handle, kPedState, KY_F(CPedGameStateDataNode, vehicleId))
		.Choice(KY_F(CPedGameStateDataNode, lastVehicleId)),
	Row("GET_SELECTED_PED_WEAPON", Result::Int, kPedState, KY_F(CPedGameStateDataNode, currentWeaponHash)),
	Row("GET_CURRENT_PED_WEAPON", Result::Int, kPedState, KY_F(CPedGameStateDataNode, currentWeaponHash)),
	Row("IS_PED_HANDCUFFED", Result::Bool, kPedState, KY_F(CPedGameStateDataNode, isHandcuffed)),
	Row("IS_PED_USING_ACTION_MODE", Result::Bool, kPedState, KY_F(CPedGameStateDataNode, isUsingActionMode)),
	Row("IS_FLASH_LIGHT_ON", Result::Bool, kPedState, KY_F(CPedGameStateDataNode, isFlashlightOn)),
	Row("GET_PED_MAX_HEALTH", Result::Int, kPedHealth, KY_F(CPedHealthDataNode, maxHealth)),
	Row("GET_PED_ARMOUR", Result::Int, kPedHealth, KY_F(CPedHealthDataNode, armour)),
	Row("GET_PED_CAUSE_OF_DEATH", Result::Int, kPedHealth, KY_F(CPedHealthDataNode, causeOfDeath)),
	Row("GET_PED_SOURCE_OF_DAMAGE", Result::Handle, kPedHealth, KY_F(CPedHealthDataNode, sourceOfDamageId)),
	Row("GET_PED_SOURCE_OF_DEATH", Result::Handle, kPedHealth, KY_F(CPedHealthDataNode, sourceOfDamageId))
		.Gated(Gate::BelowOne, KY_F(CPedHealthDataNode, health)),
	Row("GET_PED_STEALTH_MOVEMENT", Result::Bool, kMovement, KY_F(CPedMovementGroupDataNode, isStealthy)),
	Row("IS_PED_STRAFING", Result::Bool, kMovement, KY_F(CPedMovementGroupDataNode, isStrafing)),
	Row("IS_PED_RAGDOLL", Result::Bool, kMovement, KY_F(CPedMovementGroupDataNode, isRagdolling)),
	Row("GET_PED_SCRIPT_TASK_COMMAND", Result::Int, kTasks, KY_F(CPedTaskTreeDataNode, scriptCommand)),
	Row("GET_PED_SCRIPT_TASK_STAGE", Result::Int, kTasks, KY_F(CPedTaskTreeDataNode, scriptTaskStage)),
	Row("GET_PED_SPECIFIC_TASK_TYPE", Result::Int, kTasks, KY_OF(CPedTaskTreeDataNode, tasks, taskType))
		.Indexed(0, 8)
		.EmptyTaskOutside(),
	Row("GET_PED_DESIRED_HEADING", Result::Float, KY_RECORD(GetPedOrientation), KY_F(CPedOrientationDataNode, desiredHeading))
		.As(Convert::Degrees),

	// Players.
	Row("GET_PLAYER_TEAM", Result::Int, kPlayerState, KY_F(CPlayerGameStateDataNode, team), P),
	Row("GET_AIR_DRAG_MULTIPLIER_FOR_PLAYERS_VEHICLE", Result::Float, kPlayerState,
		KY_F(CPlayerGameStateDataNode, airDragMultiplier), P),
	Row("GET_PLAYER_MAX_HEALTH", Result::Int, kPlayerState, KY_F(CPlayerGameStateDataNode, playerMaxHealth), P).Absent(100),
	Row("GET_PLAYER_MAX_ARMOUR", Result::Int, kPlayerState, KY_F(CPlayerGameStateDataNode, playerMaxArmour), P).Absent(100),
	Row("GET_PLAYER_WEAPON_DEFENSE_MODIFIER", Result::Float, kPlayerState,
		KY_F(CPlayerGameStateDataNode, weaponDefenseModifier), P)
		.Absent(1),
	Row("GET_PLAYER_WEAPON_DEFENSE_MODIFIER_2", Result::Float, kPlayerState,
		KY_F(CPlayerGameStateDataNode, weaponDefenseModifier2), P)
		.Absent(1),
	Row("GET_PLAYER_WEAPON_DAMAGE_MODIFIER", Result::Float, kPlayerState,
		KY_F(CPlayerGameStateDataNode, weaponDamageModifier), P)
		.Absent(1),
	Row("GET_PLAYER_MELEE_WEAPON_DAMAGE_MODIFIER", Result::Float, kPlayerState,
		KY_F(CPlayerGameStateDataNode, meleeWeaponDamageModifier), P)
		.Absent(1),
	Row("GET_PLAYER_INVINCIBLE", Result::Bool, kPlayerState, KY_F(CPlayerGameStateDataNode, isInvincible), P),
	Row("IS_PLAYER_USING_SUPER_JUMP", Result::Bool, kPlayerState, KY_F(CPlayerGameStateDataNode, isSuperJumpEnabled), P),
	Row("NETWORK_GET_VOICE_PROXIMITY_OVERRIDE_FOR_PLAYER", Result::Vector, kPlayerState,
		KY_F(CPlayerGameStateDataNode, voiceProximityX), P),
	// X, then 0, then Z: the camera has no roll.
	Row("GET_PLAYER_CAMERA_ROTATION", Result::Vector, KY_RECORD(GetPlayerCamera), KY_F(CPlayerCameraDataNode, cameraRotX), P)
		.As(Convert::NoRoll),
	Row("GET_PLAYER_WANTED_LEVEL", Result::Int, kWanted, KY_F(CPlayerWantedAndLOSDataNode, wantedLevel), P).AtServerCreation(),
	Row("GET_PLAYER_FAKE_WANTED_LEVEL", Result::Int, kWanted, KY_F(CPlayerWantedAndLOSDataNode, fakeWantedLevel), P),
	Row("IS_PLAYER_EVADING_WANTED_LEVEL", Result::Bool, kWanted, KY_F(CPlayerWantedAndLOSDataNode, isEvading), P)
		.AtServerCreation(),
	Row("GET_PLAYER_WANTED_CENTRE_POSITION", Result::Vector, kWanted, KY_F(CPlayerWantedAndLOSDataNode, wantedPositionX), P),
	Row("GET_PLAYER_TIME_IN_PURSUIT", Result::Int, kWanted, KY_F(CPlayerWantedAndLOSDataNode, timeInPursuit), P)
		.Choice(KY_F(CPlayerWantedAndLOSDataNode, timeInPrevPursuit))
		.Absent(-1)
		.AtServerCreation(),
};

}

// The span views a function-local static, so it stays valid for the handlers that keep pointers to
// single rows. Repeated calls, one for each registration stage, see the same rows at the same
// addresses.
std::span<const ReaderRow> ReaderRows()
{
	// Built on the first call and only then; the language makes concurrent first calls wait for
	// it. The served game's traits must be usable by that time.
	static const std::vector<ReaderRow> rows = [] {
		// The common rows are constant, so a copy is made that the game's rows can overwrite or
		// extend.
		std::vector<ReaderRow> merged(std::begin(kRows), std::end(kRows));
		// Handled in order, so if the game lists a name twice, the later row wins.
		for (const ReaderRow& own : game::kServed.nativeDifferences())
		{
			// Compares the text, not the pointers, since equal literals need not share an address.
			// Every name must therefore be a non-null, terminated string. The search is linear,
			// which matters little because it runs once.
			auto same = std::find_if(merged.begin(), merged.end(),
			                         [&](const ReaderRow& row) { return std::strcmp(row.name, own.name) == 0; });
			// A match is replaced as a whole, with nothing inherited: the game's row must restate
			// the gate, absent value, target and registration stage it wants to keep. Replacing in
			// place also leaves one row per name, so a native is not registered twice with
			// different answers.
			if (same != merged.end())
			{
				*same = own;
			}
			else
			{
				// A native the common table lacks. Appending may move the vector's storage, which
				// is harmless here because the match is searched afresh for each row and no
				// pointer has been handed out yet.
				merged.push_back(own);
			}
		}
		// The finished vector becomes the static itself; from here on it is const, which keeps its
		// elements in place.
		return merged;
	}();
	// Converts to a view without copying, so callers get the addresses of the static's own rows.
	return rows;
}
}
