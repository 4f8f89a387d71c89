"""The rdr3 network game events that reach scripts: bodies written bit by bit
from their wire layouts, at a server of the default enforced game build
(1604, so the explosion carries unkHash1436) or, for the last table, one that
enforces a build before 1436, and the map each script event must get.

Scaled values are computed here in single precision from the factors as the
clients state them; a value that comes out whole reaches scripts as an
integer, so the expected maps hold ints there and floats elsewhere.
"""

import struct
from collections import namedtuple

from game_client import BitWriter

Case = namedtuple("Case", "what script_event event_type is_reply body expected")

WEAPON_DAMAGE, RESPAWN, EXPLOSION, START_PROJECTILE, CLEAR_PED_TASKS = 6, 11, 15, 16, 35
CARRY_STATE, LIGHTNING, END_LOOT, PICKUP_CARRIABLE, PLACE_CARRIABLE = 78, 139, 147, 148, 149
STOW_START, STOW_COMPLETE = 154, 155


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def number(value):
    """How a float reaches scripts: whole ones as integers."""
    return int(value) if value.is_integer() else value


def scaled(raw, factor, offset=0.0):
    value = f32(f32(raw) * f32(factor))
    return number(f32(value - offset) if offset else value)


K21_PLANE, K22_HEIGHT, K30_PLANE, K31_HEIGHT = 0.0131836, 0.0010528567, 2.5749207e-5, 2.0563602e-6
K18_PLANE, K19_HEIGHT, K16000, K1_1 = 0.10546915, 0.008422867, 7.4505806e-6, 3.3570363e-5
K200, K400, K8000, K20, K350 = 0.006103702, 0.012207404, 0.061035622, 0.004884005, 0.00033378633
THOUSANDTH, BYTE, SEVENTH = 0.0009775171, 0.003921569, 0.007874016
HEIGHT_OFFSET = 1700.0


class Bits(BitWriter):
    def b(self, flag):
        return self.u(1, 1 if flag else 0)

    def s(self, magnitude_bits, value):
        """A sign bit, then the magnitude."""
        return self.u(1, 1 if value < 0 else 0).u(magnitude_bits, abs(value))


def explosion_head(f274, unk_hash=None):
    """The fields every explosion carries, up to f184; the bit no key reports is set. unk_hash: the field a
    process enforcing build 1436 or later reads, None for an earlier build."""
    w = Bits().u(16, 0x1234).u(13, 100).u(13, 8191).u(13, 5).b(1).u(6, 3).u(8, 128)
    w.s(21, 1000).s(21, -2097151).u(22, 0).b(f274).u(16, 7).u(8, 64)
    w.b(1).b(0).b(1).b(0).b(1)
    if unk_hash is not None:
        w.u(32, unk_hash)
    w.u(13, 42).u(5, 31).s(15, 32767).s(15, -1).s(15, 0)
    return w.b(1).b(1).b(0).b(0).b(1).b(1).u(32, 0x80000000).b(0)


def explosion_head_keys(f274, unk_hash=None):
    return {
        "f218": 0x1234, "f240": 100, "ownerNetId": 8191, "f246": 5, "explosionType": -3,
        "damageScale": scaled(128, BYTE), "posX": scaled(1000, K21_PLANE), "posY": scaled(-2097151, K21_PLANE),
        "posZ": scaled(0, K22_HEIGHT, HEIGHT_OFFSET), "f274": f274, "f120": 7, "cameraShake": scaled(64, SEVENTH),
        "isAudible": True, "f221": False, "isInvisible": True, "f142": False, "f273": True,
        "unkHash1436": unk_hash or 0,
        "attachEntityId": 42, "f244": 31, "unkX": scaled(32767, K1_1), "unkY": scaled(-1, K1_1), "unkZ": 0,
        "f223": True, "f225": False, "f226": False, "f276": True, "f180": 0x80000000, "f184": 0,
    }


def explosion_in_full(unk_hash=None):
    w = explosion_head(True, unk_hash).s(30, 1).s(30, 0).u(31, 0x7FFFFFFF).b(1).u(16, 9).u(8, 200)
    keys = dict(explosion_head_keys(True, unk_hash), posX256=scaled(1, K30_PLANE), posY256=0,
                posZ256=scaled(0x7FFFFFFF, K31_HEIGHT, HEIGHT_OFFSET), f272=True, f250=9, f248=200)
    return w.data(), keys


def explosion_ending_after_f184(unk_hash=None):
    keys = dict(explosion_head_keys(True, unk_hash), posX256=0, posY256=0, posZ256=-1700, f272=False, f250=0,
                f248=0)
    return explosion_head(True, unk_hash).data(), keys


WEAPON_DAMAGE_DEFAULTS = {
    "damageType": 0, "weaponType": 0, "f92": 0, "overrideDefaultDamage": False, "hitEntityWeapon": False,
    "hitWeaponAmmoAttachment": False, "silenced": False, "f201": 0, "damageFlags": 0, "hasActionResult": False,
    "actionResultName": 0, "actionResultId": 0, "f124": 0, "f120": 0, "f136": False, "f132": 0,
    "weaponDamage": 0, "f100": 0, "isNetTargetPos": False, "localPosX": 0, "localPosY": 0, "localPosZ": 0,
    "damageTime": 0, "f184": 0, "f156": 0, "hasVehicleData": False, "parentGlobalId": 0, "hitGlobalId": 0,
    "f140": 0, "f144": 0, "f148": 0, "hitGlobalIds": [], "tyreIndex": 0, "suspensionIndex": 0, "f152": 0, "f202": False,
    "f203": False, "f204": False, "f197": False, "f205": False, "f206": False, "f176": 255, "f177": 0, "f170": 0,
    "f162": 0,
}


def weapon_damage_on_a_vehicle():
    """Both optional hashes, 46-bit flags, an action result, the local position twice (the second is kept),
    vehicle data, the tail's first flag set and its second clear (f176 keeps 255)."""
    w = Bits().u(2, 1).b(1).u(32, 0xA3CE52FD).b(0).b(1).b(0).b(1).b(0).u(1, 1)
    w.u(32, 0x89ABCDEF).u(14, 0x2ABC)
    w.b(1).u(32, 0x11111111).u(16, 0xFFFF).u(32, 5).u(32, 6).b(1).b(1).u(32, 0xFFFFFFFF)
    w.u(18, 262143).u(20, 1048575).b(1).s(12, 10).s(12, -20).s(12, 0).u(13, 300).u(13, 8000)
    w.s(12, 4095).s(12, -4095).s(12, 1).b(1).u(4, 15).u(4, 3).u(32, 0xCAFEBABE)
    w.b(1).b(0).b(1).b(0).b(1).b(0).b(1).b(0).u(16, 0xABCD)
    keys = dict(WEAPON_DAMAGE_DEFAULTS, damageType=1, weaponType=0xA3CE52FD, overrideDefaultDamage=True,
                hitWeaponAmmoAttachment=True, f201=1, damageFlags=0x2ABC89ABCDEF, hasActionResult=True,
                actionResultName=0x11111111, actionResultId=0xFFFF, f124=5, f120=6, f136=True, f132=0xFFFFFFFF,
                weaponDamage=scaled(262143, 0.1), f100=scaled(1048575, K350), isNetTargetPos=True,
                localPosX=scaled(4095, K20), localPosY=scaled(-4095, K20), localPosZ=scaled(1, K20),
                hasVehicleData=True, parentGlobalId=300, hitGlobalId=8000, hitGlobalIds=[8000], tyreIndex=15,
                suspensionIndex=3, f152=0xCAFEBABE, f202=True, f204=True, f205=True, f162=0xABCD)
    return w.data(), keys


def weapon_damage_type_three():
    """No action result and no hit entity on the wire; the time fields; the tail's second flag set."""
    w = Bits().u(2, 3).b(0).b(1).u(32, 77).b(0).b(0).b(0).b(0).u(1, 0).u(32, 0).u(14, 0).b(0).b(0)
    w.u(32, 123456).u(2, 2).u(11, 2047).b(1).u(32, 9).b(0).u(6, 63).u(32, 0)
    w.b(0).b(0).b(0).b(0).b(0).b(0).b(0).b(1).u(8, 17).u(3, 5).u(32, 0xFFFFFFFF)
    keys = dict(WEAPON_DAMAGE_DEFAULTS, damageType=3, f92=77, damageTime=123456, f184=2, f156=2047, f140=9,
                f148=63, f176=17, f177=5, f170=0xFFFFFFFF)
    return w.data(), keys


def respawn():
    w = Bits().s(18, 100).s(18, -262143).u(19, 524287).u(32, 0xFFFFFFFF).u(13, 8191).u(32, 0x7FFFFFFF)
    w.b(1).b(0).b(1).b(0).b(1)
    return w.data(), {
        "posX": scaled(100, K18_PLANE), "posY": scaled(-262143, K18_PLANE),
        "posZ": scaled(524287, K19_HEIGHT, HEIGHT_OFFSET), "f80": -1, "f88": 8191, "f92": 0x7FFFFFFF,
        "f96": True, "f97": False, "f99": True, "f100": False, "f101": True,
    }


def projectile_plain():
    """No extra position, no throw task, no f152 flag (-1, an integer); a hash with the top bit set."""
    w = Bits().u(13, 10).u(32, 0xF0000000).u(32, 5).s(31, 2147483647).s(31, -1).s(31, 0).u(13, 99)
    w.s(15, 1).s(15, 0).s(15, 0).u(5, 31).b(1).b(0).b(0).b(0).b(0).u(16, 0x1234)
    return w.data(), {
        "ownerId": 10, "projectileHash": -268435456, "weaponHash": 5,
        "initialPositionX": scaled(2147483647, K16000), "initialPositionY": scaled(-1, K16000),
        "initialPositionZ": 0, "targetEntity": 99, "firePositionX": scaled(1, K1_1), "firePositionY": 0,
        "firePositionZ": 0, "effectGroup": 31, "f148": True, "f150": False, "f149": False, "unkX80": 0,
        "unkY80": 0, "unkZ80": 0, "f136": False, "f152": -1, "f146": 0x1234, "throwTaskSequence": 0,
        "f151": False,
    }


def projectile_full():
    w = Bits().u(13, 1).u(32, 2).u(32, 0x80000000).s(31, 0).s(31, 0).s(31, 0).u(13, 0)
    w.s(15, 0).s(15, 0).s(15, 0).u(5, 0).b(0).b(1).b(1).s(15, 32767).s(15, 1).s(15, 0)
    w.b(1).b(1).s(17, -1).u(32, 0x80000000).b(1).u(16, 0)
    return w.data(), {
        "ownerId": 1, "projectileHash": 2, "weaponHash": -(1 << 31), "initialPositionX": 0,
        "initialPositionY": 0, "initialPositionZ": 0, "targetEntity": 0, "firePositionX": 0, "firePositionY": 0,
        "firePositionZ": 0, "effectGroup": 0, "f148": False, "f150": True, "f149": True,
        "unkX80": scaled(32767, K400), "unkY80": scaled(1, K400), "unkZ80": 0, "f136": True,
        "f152": scaled(-1, K8000), "f146": 0, "throwTaskSequence": -(1 << 31), "f151": True,
    }


def stow_complete():
    w = Bits().u(13, 13).u(13, 14).u(13, 15).b(1).b(1).u(32, 7).u(32, 8)
    w.s(31, 2147483647).s(31, -1).s(31, 0).s(15, 32767).b(1)
    return w.data(), {
        "carrierId": 13, "vehicleId": 14, "carriableId": 15, "f70": True, "f72": 7, "f76": 8,
        "posX": scaled(2147483647, K16000), "posY": scaled(-1, K16000), "posZ": 0, "f96": scaled(32767, K200),
        "f100": True,
    }


def case(what, script_event, event_type, body_and_keys, is_reply=False):
    body, keys = body_and_keys
    return Case(what, script_event, event_type, is_reply, body, keys)


PAYLOAD_CASES = [
    case("explosion in full", "explosionEvent", EXPLOSION, explosion_in_full(0xFEDCBA98)),
    case("explosion ending after f184", "explosionEvent", EXPLOSION, explosion_ending_after_f184(0x01020304)),
    case("weapon hit on a vehicle", "weaponDamageEvent", WEAPON_DAMAGE, weapon_damage_on_a_vehicle()),
    case("weapon hit of type 3", "weaponDamageEvent", WEAPON_DAMAGE, weapon_damage_type_three()),
    case("weapon hit reply with f188", "weaponDamageReply", WEAPON_DAMAGE,
         (Bits().u(14, 16383).u(32, 0xFFFFFFFF).b(1).b(0).u(5, 17).data(),
          {"health": 16383, "time": 0xFFFFFFFF, "f185": True, "f203": False, "f188": 17}), True),
    case("weapon hit reply without f185", "weaponDamageReply", WEAPON_DAMAGE,
         (Bits().u(14, 1).u(32, 2).b(0).b(1).u(5, 31).data(),
          {"health": 1, "time": 2, "f185": False, "f203": True, "f188": 0}), True),
    case("respawn reply", "respawnPlayerPedReply", RESPAWN, (Bits().b(1).u(7, 0).data(),
                                                             {"respawnFailedResult": True}), True),
    case("respawn", "respawnPlayerPedEvent", RESPAWN, respawn()),
    case("projectile without options", "startProjectileEvent", START_PROJECTILE, projectile_plain()),
    case("projectile with every option", "startProjectileEvent", START_PROJECTILE, projectile_full()),
    case("clear ped tasks", "clearPedTasksEvent", CLEAR_PED_TASKS,
         (Bits().u(13, 8191).u(1, 1).data(), {"pedId": 8191, "immediately": True})),
    case("lightning", "lightningEvent", LIGHTNING,
         (Bits().u(3, 7).u(10, 512).data(), {"f84": 7, "f88": scaled(512, THOUSANDTH)})),
    case("end loot", "endLootEvent", END_LOOT,
         (Bits().u(13, 4000).b(1).b(0).u(3, 6).data(), {"targetId": 4000, "f58": True, "f59": False, "f60": 6})),
    case("end loot of one byte", "endLootEvent", END_LOOT,
         (Bits().u(8, 0xFF).data(), {"targetId": 0, "f58": False, "f59": False, "f60": 0})),
    case("carry state", "sendCarriableUpdateCarryStateEvent", CARRY_STATE,
         (Bits().u(13, 1).u(13, 2).u(13, 3).data(), {"carriableId": 1, "parentId": 2, "carrierId": 3})),
    case("stow start", "carriableVehicleStowStartEvent", STOW_START,
         (Bits().u(13, 4).u(13, 5).u(13, 6).data(), {"carrierId": 4, "carriableId": 5, "vehicleId": 6})),
    case("pickup carriable", "pickupCarriableEvent", PICKUP_CARRIABLE,
         (Bits().u(13, 7).u(13, 8).b(1).u(13, 9).data(),
          {"carrierId": 7, "carriableId": 8, "f60": True, "parentId": 9})),
    case("place carriable with f64", "placeCarriableOntoParentEvent", PLACE_CARRIABLE,
         (Bits().u(13, 10).u(13, 11).u(13, 12).u(4, 15).b(1).b(1).u(32, 0xFFFFFFFF).data(),
          {"carrierId": 10, "carriableId": 11, "parentId": 12, "f62": 15, "f63": True, "f64": 0xFFFFFFFF})),
    case("place carriable without f64", "placeCarriableOntoParentEvent", PLACE_CARRIABLE,
         (Bits().u(13, 10).u(13, 11).u(13, 12).u(4, 1).b(0).b(0).u(32, 0xFFFFFFFF).data(),
          {"carrierId": 10, "carriableId": 11, "parentId": 12, "f62": 1, "f63": False, "f64": 0})),
    case("stow complete", "carriableVehicleStowCompleteEvent", STOW_COMPLETE, stow_complete()),
]

SCRIPT_EVENTS = sorted({row.script_event for row in PAYLOAD_CASES})

# At a server that enforces a build before 1436: the explosion without that build's field, every later one
# shifted back.
BEFORE_1436_CASES = [
    case("explosion in full before build 1436", "explosionEvent", EXPLOSION, explosion_in_full()),
    case("explosion ending after f184 before build 1436", "explosionEvent", EXPLOSION, explosion_ending_after_f184()),
]
