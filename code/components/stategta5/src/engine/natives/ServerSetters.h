#pragma once

// The natives that create vehicles, peds and objects on the server.

namespace ky
{
void RegisterServerSetters();
}
