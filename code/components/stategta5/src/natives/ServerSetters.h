#pragma once

// The natives that create vehicles, peds and objects on the server, in the
// gta5 trees; the gta5 unit hands them to the engine.

#include <string_view>

namespace ky
{
void RegisterServerSetters();

// Whether the native is one of the server setters (in a game that has them,
// the server runs it itself).
bool IsServerSetter(std::string_view native);
}
