/*
 * Plain value records, one type per data node, with no methods and no checks of their own. Nearly
 * every field starts at zero or false, so a reader cannot tell an unfilled value from a zero that
 * was sent unless a flag beside it says so; a few fields start at -1 for that reason. Fields
 * common to two nodes sit in a base record, and nodes without decoded fields are declared as empty
 * types from a list at the end.
 */
#pragma once

// The decoded records of the gta5 data nodes: the fields the server itself
// reads. Each record starts zero-filled unless a field says otherwise; the
// wire layout of each is its field program (NodePrograms.h). Nodes the
// server never looks at have empty records and are kept as raw bits only.

#include <cstdint>

namespace ky::sync
{
// Position, motion and orientation.
struct CSectorDataNode
{
	// Whole grid cells only. The offset within a cell is kept in the separate sector position
	// records, so a full position needs one of each.
	uint32_t sectorX = 0;
	uint32_t sectorY = 0;
	uint32_t sectorZ = 0;
};

struct CSectorPositionDataNode
{
	float sectorOffsetX = 0;
	float sectorOffsetY = 0;
	float sectorOffsetZ = 0;
};

struct CPlayerSectorPosNode
{
	float sectorOffsetX = 0;
	float sectorOffsetY = 0;
	float sectorOffsetZ = 0;
	uint16_t referenceEntityId = 0;
	float referenceOffsetX = 0;
	float referenceOffsetY = 0;
	float referenceOffsetZ = 0;
	// Object id 0 can be an entity, so this flag, and not a zero referenceEntityId, tells whether
	// the reference offsets count.
	bool hasReferenceEntity = false;
};

struct CPhysicalVelocityDataNode
{
	float velocityX = 0;
	float velocityY = 0;
	float velocityZ = 0;
};

// The angular-velocity record that both angular-velocity nodes share.
struct AngularVelocityRecord
{
	// One base gives both nodes the same field names, so a single helper can read either through a
	// reference to this type.
	float angVelocityX = 0;
	float angVelocityY = 0;
	float angVelocityZ = 0;
};

// Adds no field, but stays a type of its own so that templates and overloads can tell it from the
// physical node.
struct CVehicleAngVelocityDataNode : AngularVelocityRecord
{
};

struct CPhysicalAngVelocityDataNode : AngularVelocityRecord
{
};

struct CEntityOrientationDataNode
{
	// A rotation as three components and the index of the one left out. In the usual form of this
	// packing the fourth follows from unit length: 0.5, 0.5 and 0.5 leave the root of 1 - 0.75,
	// which is 0.5. The components are integers here and need scaling to floats first.
	uint32_t omittedComponent = 0;
	uint32_t component1 = 0;
	uint32_t component2 = 0;
	uint32_t component3 = 0;
};

struct CObjectOrientationDataNode
{
	// Selects between the two forms below, the packed components and the three angles. Both have
	// storage at all times, so read this before either.
	bool hasEulerAngles = false;
	uint32_t omittedComponent = 0;
	uint32_t component1 = 0;
	uint32_t component2 = 0;
	uint32_t component3 = 0;
	float angleX = 0;
	float angleY = 0;
	float angleZ = 0;
};

struct CObjectSectorPosNode
{
	bool highResolution = false;
	float sectorOffsetX = 0;
	float sectorOffsetY = 0;
	float sectorOffsetZ = 0;
};

struct CPedOrientationDataNode
{
	float currentHeading = 0;
	float desiredHeading = 0;
};

struct CPedSectorPosMapNode
{
	float sectorOffsetX = 0;
	float sectorOffsetY = 0;
	float sectorOffsetZ = 0;
	bool hasReferenceEntity = false;
	bool referenceFlag = false;
	uint16_t referenceEntityId = 0;
	float referenceOffsetX = 0;
	float referenceOffsetY = 0;
	float referenceOffsetZ = 0;
};

// Creation nodes.
struct CAutomobileCreationDataNode
{
	bool summaryFlag = false;
	bool detailFlags[10] = {};
};

struct CDoorCreationDataNode
{
	float positionX = 0;
	float positionY = 0;
	float positionZ = 0;
	float lateAngle = 0;
	uint32_t lateValue32 = 0;
};

// The map-object block of an object creation record begins at mapPositionX.
struct ObjectDummyState
{
	float mapPositionX = 0;
	float mapPositionY = 0;
	float mapPositionZ = 0;
	bool mapFlag1 = false;
	bool mapFlag2 = false;
	bool mapFlag3 = false;
	bool mapFlag4 = false;
	bool mapFlag5 = false;
	bool mapFlag6 = false;
	bool mapFlag7 = false;
	uint16_t mapValue = 0;
	// Worded as a negative: its false default does not mean that the extra block is absent.
	bool noExtraBlock = false;
};

struct CObjectCreationDataNode
{
	uint32_t creationKind = 0;
	uint32_t modelHash = 0;
	bool objectFlag = false;
	// Held by value, so it is present for every creationKind; zeros in it do not show that a map
	// position was sent.
	ObjectDummyState mapObject;
};

struct CPickupPlacementCreationDataNode
{
	float positionX = 0;
	float positionY = 0;
	float positionZ = 0;
};

struct CVehicleCreationDataNode
{
	uint32_t modelHash = 0;
	uint32_t populationType = 0;
	uint32_t randomSeed = 0;
	bool populationFlag = false;
	uint32_t value19 = 0;
	uint32_t value3 = 0;
	uint32_t creationTime = 0;
	bool flagA = false;
	bool flagB = false;
	bool flagC = false;
};

struct CPedCreationDataNode
{
	uint32_t modelHash = 0;
	uint32_t populationType = 0;
	bool flagA = false;
	bool flagB = false;
	// 16 bits wide, where the vehicle creation record keeps 32 bits under the same name.
	uint16_t randomSeed = 0;
	uint32_t value32 = 0;
	uint16_t linkedObjectId = 0;
	uint32_t linkedIndex = 0;
	uint32_t optionalValue32 = 0;
	bool flagC = false;
	// Starts at 0 although it is signed, so the default looks the same as a received index of 0.
	int32_t optionalIndex = 0;
	uint32_t otherObjectId = 0;
	bool flagD = false;
};

// Script state, script info and attachment.
struct CEntityScriptGameStateDataNode
{
	bool usesCollision = false;
	bool isPositionFrozen = false;
};

struct CEntityScriptInfoDataNode
{
	uint32_t scriptHash = 0;
	uint32_t scriptSecondWord = 0;
};

// The fields both attach records begin with.
struct AttachRecord
{
	// Check this before attachedToId, whose default of 0 can be a real object id. The offset and
	// the orientation have flags of their own. An orientation left at its defaults is four zeros,
	// which is no unit quaternion and so no valid rotation.
	bool isAttached = false;
	uint16_t attachedToId = 0;
	bool hasOffset = false;
	float offsetX = 0;
	float offsetY = 0;
	float offsetZ = 0;
	bool hasOrientation = false;
	float orientationX = 0;
	float orientationY = 0;
	float orientationZ = 0;
	float orientationW = 0;
	uint16_t attachPoint = 0;
	uint32_t attachOptions = 0;
};

struct CPhysicalAttachDataNode : AttachRecord
{
	bool hasParentOffset = false;
	float parentOffsetX = 0;
	float parentOffsetY = 0;
	float parentOffsetZ = 0;
	bool hasAttachPoints = false;
	uint16_t otherAttachPoint = 0;
	bool attachFlagA = false;
	float attachFactorA = 0;
	float attachFactorB = 0;
	bool attachFlagB = false;
	bool clearedOnDetach = false;
};

struct CPedAttachDataNode : AttachRecord
{
	// The physical attach record has a field of this name too, but neither is in the base, so code
	// holding an AttachRecord cannot reach it.
	bool attachFlagA = false;
	bool hasAngles = false;
	float angle1 = 0;
	float angle2 = 0;
};

// Vehicles.
struct CVehicleGameStateDataNode
{
	uint16_t occupants[32] = {};
	// 64 bits wide: build a test bit from a 64-bit one, as shifting a 32-bit one by 32 or more is
	// undefined.
	uint64_t playerOccupantMask = 0;
	uint16_t lastOccupants[32] = {};
	uint32_t radioStation = 0;
	bool isEngineOn = false;
	bool isEngineStarting = false;
	bool handbrake = false;
	uint32_t defaultHeadlights = 0;
	uint32_t headlightsColour = 0;
	bool sirenOn = false;
	uint32_t lockStatus = 0;
	uint32_t doorsOpen = 0;
	// Valid indices are 0 to 6, and the plain array checks none of them.
	uint32_t doorPositions[7] = {};
	bool extraFlag = false;
	bool lightsOn = false;
	bool highbeamsOn = false;
	bool hasBeenOwnedByPlayer = false;
	bool hasLockedPlayers = false;
	uint32_t lockedPlayers = 0;
};

struct CVehicleScriptGameStateDataNode
{
	// Separate storage from the populationType of the creation records; writing one leaves the
	// other as it was.
	uint32_t populationType = 0;
};

struct CVehicleSteeringDataNode
{
	float steeringAngle = 0;
};

struct CVehicleAppearanceDataNode
{
	uint32_t primaryColour = 0;
	uint32_t secondaryColour = 0;
	uint32_t pearlescentColour = 0;
	uint32_t wheelColour = 0;
	uint32_t interiorColour = 0;
	uint32_t dashboardColour = 0;
	// The colour index and the custom RGB are kept side by side. Custom black is 0, 0, 0, the same
	// as the defaults, so only this flag tells it from no custom colour.
	bool isPrimaryColourCustom = false;
	bool isSecondaryColourCustom = false;
	uint32_t customPrimaryR = 0;
	uint32_t customPrimaryG = 0;
	uint32_t customPrimaryB = 0;
	uint32_t customSecondaryR = 0;
	uint32_t customSecondaryG = 0;
	uint32_t customSecondaryB = 0;
	uint32_t dirtLevel = 0;
	uint32_t extras = 0;
	// Signed, so -1 can be held, but the default is 0; an unfilled record therefore reads as
	// livery 0.
	int32_t livery = 0;
	int32_t roofLivery = 0;
	uint32_t kitValue = 0;
	uint32_t wheelType = 0;
	bool modFlag = false;
	int32_t windowTint = 0;
	uint32_t tyreSmokeR = 0;
	uint32_t tyreSmokeG = 0;
	uint32_t tyreSmokeB = 0;
	// Nine zeroed bytes: a text of eight characters leaves the last byte zero and can still be
	// read as a terminated string.
	uint8_t plateText[9] = {};
	uint32_t plateTextIndex = 0;
	uint32_t hornType = 0;
};

struct CVehicleDamageStatusDataNode
{
	bool bulletDamaged = false;
	bool hasBrokenWindows = false;
	bool windowBroken[8] = {};
};

struct CVehicleHealthDataNode
{
	// The health values are signed and start at 0, and tyresFine starts false, so an unfilled
	// record looks like a wreck and not like an intact vehicle.
	int32_t engineHealth = 0;
	int32_t petrolTankHealth = 0;
	bool tyresFine = false;
	int32_t tyreStatus[16] = {};
	int32_t bodyHealth = 0;
	int32_t health = 0;
};

struct CBoatGameStateDataNode
{
	bool isAnchoredAndFrozen = false;
	float wreckValue = 0;
	uint32_t wreckedAction = 0;
};

struct CPlaneGameStateDataNode
{
	uint32_t landingGearState = 0;
	uint16_t lockOnTargetId = 0;
	uint32_t lockOnState = 0;
	uint32_t planeValue12 = 0;
};

struct CPlaneControlDataNode
{
	float nozzlePosition = 0;
};

// Has no fields, though it is declared here and not through the raw list below.
struct CSubmarineControlDataNode
{
};

struct CTrainGameStateDataNode
{
	// These ids are 32 bits wide, unlike the 16-bit attach and lock-on ids. Their default of 0 can
	// also be an entity's id, so it does not prove that there is no linked carriage.
	uint32_t engineCarriageId = 0;
	uint32_t nextCarriageId = 0;
	uint32_t linkedCarriageId = 0;
	float signedValue = 0;
	uint32_t value8A = 0;
	uint32_t carriageIndex = 0;
	uint32_t value8B = 0;
	float smallSignedValue = 0;
	uint32_t value3 = 0;
	bool isEngine = false;
	bool trainFlag1 = false;
	bool trainFlag2 = false;
	bool trainFlag3 = false;
	bool trainFlag4 = false;
	bool trainFlag5 = false;
	bool trainFlag6 = false;
	bool trainFlag7 = false;
	bool trainFlag8 = false;
	bool trainFlag9 = false;
};

struct CHeliHealthDataNode
{
	uint32_t mainRotorHealth = 0;
	uint32_t rearRotorHealth = 0;
	bool isTailBoomBroken = false;
	bool isTailBoomBreakable = false;
	bool hasDamageValues = false;
	uint32_t bodyHealth = 0;
	uint32_t gasTankHealth = 0;
	uint32_t engineHealth = 0;
	float mainRotorDamageScale = 0;
	float rearRotorDamageScale = 0;
	float tailRotorDamageScale = 0;
	bool disableExplodeFromBodyDamage = false;
};

struct CHeliControlDataNode
{
	float yawControl = 0;
	float pitchControl = 0;
	float rollControl = 0;
	float throttleControl = 0;
	// Opposite in sense to isEngineOn of the vehicle game state: the false default reads as
	// running here and as stopped there.
	bool isEngineOff = false;
	// Without this flag a landingGearState of 0 says nothing; hasThrusters does the same for the
	// two throttles after it.
	bool hasLandingGear = false;
	uint32_t landingGearState = 0;
	bool hasThrusters = false;
	float thrusterSideRcsThrottle = 0;
	float thrusterThrottle = 0;
	bool controlFlagA = false;
	bool controlFlagB = false;
};

// Doors and objects.
struct CDoorMovementDataNode
{
	// Tells a ratio of 0 that was sent from one that was not.
	bool hasOpenRatio = false;
	float openRatio = 0;
	bool autoFlagA = false;
	bool autoFlagB = false;
	bool autoFlagC = false;
};

struct CDoorScriptInfoDataNode
{
	uint32_t scriptHash = 0;
	uint32_t doorValue32 = 0;
};

struct CDoorScriptGameStateDataNode
{
	uint32_t doorState = 0;
	bool doorFlag = false;
};

struct CObjectGameStateDataNode
{
	// Covers the type and bits that follow; objectValue32 has its own flag, so either can be
	// present without the other.
	bool hasStateBlock = false;
	uint16_t stateBlockType = 0;
	uint16_t stateBlockBits = 0;
	bool hasObjectValue = false;
	uint32_t objectValue32 = 0;
	bool objectFlagA = false;
	bool objectFlagB = false;
	bool objectFlagC = false;
	bool objectFlagD = false;
	bool objectFlagE = false;
};

// Peds and players. Until its first game state the ped sits in no vehicle,
// as the parse of a ped out of one leaves it: object id 0 can be an entity.
struct CPedGameStateDataNode
{
	// Signed and wider than a 16-bit object id, so -1 stays distinct from every such id, 65535
	// included.
	int32_t vehicleId = -1;
	int32_t vehicleSeat = -1;
	int32_t appliedVehicleId = -1;
	int32_t appliedVehicleSeat = -1;
	int32_t lastVehicleId = -1;
	uint32_t currentWeaponHash = 0;
	bool isHandcuffed = false;
	bool isUsingActionMode = false;
	bool isFlashlightOn = false;
};

struct CPedHealthDataNode
{
	uint32_t maxHealth = 0;
	uint32_t health = 0;
	uint32_t armour = 0;
	uint32_t causeOfDeath = 0;
	// The default of 0 can be a real object id, so it does not by itself mean that nothing caused
	// damage.
	uint32_t sourceOfDamageId = 0;
};

struct CPedMovementGroupDataNode
{
	bool isStealthy = false;
	bool isStrafing = false;
	bool isRagdolling = false;
};

struct PedTaskSlot
{
	uint32_t taskType = 0;
	bool taskFlag = false;
	uint32_t taskAux1 = 0;
	uint32_t taskAux2 = 0;
	uint32_t taskAux3 = 0;
};

struct CPedTaskTreeDataNode
{
	uint32_t scriptCommand = 0;
	uint32_t scriptTaskStage = 0;
	uint32_t taskMask = 0;
	// All eight slots exist whatever was sent, each starting at task type 0; valid indices are 0
	// to 7.
	PedTaskSlot tasks[8] = {};
};

struct CPedScriptGameStateDataNode
{
	uint32_t populationType = 0;
};

struct CPlayerAppearanceDataNode
{
	uint32_t modelHash = 0;
};

struct CPlayerGameStateDataNode
{
	uint32_t team = 0;
	float airDragMultiplier = 0;
	uint32_t playerMaxHealth = 0;
	uint32_t playerMaxArmour = 0;
	bool playerFlagA = false;
	// A 32-bit number among bools, despite its name; turning it into a bool would lose its value.
	uint32_t playerFlagB = 0;
	bool playerFlagC = false;
	bool playerFlagD = false;
	float voiceProximityX = 0;
	float voiceProximityY = 0;
	float voiceProximityZ = 0;
	bool isInvincible = false;
	bool playerFlagE = false;
	// The modifiers here, like airDragMultiplier above, start at 0 and not at 1: multiplying by
	// one that is unfilled gives 0, not the unchanged value.
	float weaponDefenseModifier = 0;
	float weaponDefenseModifier2 = 0;
	float weaponDamageModifier = 0;
	float meleeWeaponDamageModifier = 0;
	bool isSuperJumpEnabled = false;
};

struct CPlayerCameraDataNode
{
	// The free position and the offset are separate triples, so look at the mode before taking
	// either as the camera's place. The rotation has no Y angle.
	uint32_t cameraMode = 0;
	float freeCamPosX = 0;
	float freeCamPosY = 0;
	float freeCamPosZ = 0;
	float cameraRotX = 0;
	float cameraRotZ = 0;
	float cameraOffsetX = 0;
	float cameraOffsetY = 0;
	float cameraOffsetZ = 0;
};

struct CPlayerWantedAndLOSDataNode
{
	uint32_t fakeWantedLevel = 0;
	uint32_t wantedLevel = 0;
	bool isEvading = false;
	// -1 keeps an unset time apart from a time of 0.
	int32_t timeInPursuit = -1;
	int32_t timeInPrevPursuit = -1;
	float wantedPositionX = 0;
	float wantedPositionY = 0;
	float wantedPositionZ = 0;
};

// Shared small nodes.
struct CGlobalFlagsDataNode
{
	uint32_t globalFlags = 0;
	uint32_t globalSubValue = 0;
};

struct CPhysicalGameStateDataNode
{
	// An unfilled record reads as invisible, since this starts false.
	bool isVisible = false;
	bool stateFlagB = false;
	bool stateFlagC = false;
	bool hasExtendedState = false;
	bool hasExtendedValue = false;
	uint16_t extendedValue = 0;
	uint32_t extendedKind = 0;
	bool lateFlag = false;
};

// Nodes kept as raw bits only, and the migration nodes no parse reaches.
#define KY_SYNC_RAW_NODES(X) \
	X(CDynamicEntityGameStateDataNode) \
	X(CPhysicalScriptGameStateDataNode) \
	X(CPhysicalHealthDataNode) \
	X(CVehicleComponentReservationDataNode) \
	X(CVehicleTaskDataNode) \
	X(CVehicleControlDataNode) \
	X(CVehicleGadgetDataNode) \
	X(CBikeGameStateDataNode) \
	X(CSubmarineGameStateDataNode) \
	X(CObjectScriptGameStateDataNode) \
	X(CPickupCreationDataNode) \
	X(CPickupScriptGameStateNode) \
	X(CPickupSectorPosNode) \
	X(CPickupPlacementStateDataNode) \
	X(CPedComponentReservationDataNode) \
	X(CPedAIDataNode) \
	X(CPedAppearanceDataNode) \
	X(CPedMovementDataNode) \
	X(CPedTaskSpecificDataNode) \
	X(CPedSectorPosNavMeshNode) \
	X(CPedInventoryDataNode) \
	X(CPlayerCreationDataNode) \
	X(CPlayerPedGroupDataNode) \
	X(CPlayerAmbientModelStreamingNode) \
	X(CPlayerGamerDataNode) \
	X(CPlayerExtendedGameStateNode) \
	X(CMigrationDataNode) \
	X(CPhysicalMigrationDataNode) \
	X(CPhysicalScriptMigrationDataNode) \
	X(CVehicleProximityMigrationDataNode) \
	X(CPedTaskSequenceDataNode) \
	X(CPedScriptCreationDataNode)

// The body ends in its own semicolon because the list puts nothing between its entries: X(A) X(B)
// becomes two complete struct definitions in a row.
#define KY_SYNC_DECLARE_RAW_NODE(name) \
	struct name \
	{ \
	};
// Makes each listed name a distinct, complete type in ky::sync. A node that gains a record above
// must leave the list, or its struct is defined twice. The list macro stays defined, so including
// files can expand it again with a macro of their own.
KY_SYNC_RAW_NODES(KY_SYNC_DECLARE_RAW_NODE)
#undef KY_SYNC_DECLARE_RAW_NODE
}
