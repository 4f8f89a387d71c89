#pragma once

// Process-wide mode switches of the game server core that several libraries
// must agree on. They are plain values written at start-up, before the
// server threads read them, so they carry no lock.

#include "KyExport.h"

#include <string>
#include <string_view>

namespace ky
{
// Tandem: answered by the callback the entity-state component installs;
// false while none is installed.
KY_EXPORT bool IsTandem();
KY_EXPORT void SetTandemGetCallback(bool (*callback)());

KY_EXPORT bool IsTandemPopulation();
KY_EXPORT void SetTandemPopulation(bool enabled);

// The big mode and its length hack, in which 13-bit fields of sync bodies
// take 16 bits.
KY_EXPORT bool IsBigMode();
KY_EXPORT bool IsLengthHack();
KY_EXPORT void SetBigModeHack(bool bigMode, bool lengthHack);

// The text of sv_enforceGameBuild (empty until the setting exists) and its
// leading decimal number (0 when it has none or it does not fit an int).
KY_EXPORT std::string_view GetEnforcedGameBuild();
KY_EXPORT int GetEnforcedGameBuildNumber();

// Where the setting's tracking writes the text: the handshake binds
// sv_enforceGameBuild to this variable when it creates the setting.
KY_EXPORT std::string* EnforcedGameBuildVariable();
KY_EXPORT void SetEnforcedGameBuild(std::string_view text);
}
