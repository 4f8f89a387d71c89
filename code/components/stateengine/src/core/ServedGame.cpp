#include "stateengine/src/core/ServedGame.h"

#include "stateengine/src/core/GameTraits.h"

#include "core/GameName.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"

namespace ky
{
// The component's own handle to the game setting, made on first use: a
// server that never names its game runs gta5.
bool ServesThisGame()
{
	static auto* gameName =
	    new ConVar<GameName>(console::GetDefaultContext(), "gamename", ConVar_ServerInfo, GameName::GTA5);
	return game::kServed.serves(gameName->GetValue());
}
}
