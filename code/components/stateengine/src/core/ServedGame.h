#pragma once

// Which game this component serves, as the `gamename` setting tells it.

namespace ky
{
// Whether the `gamename` setting names this component's game.
bool ServesThisGame();
}
