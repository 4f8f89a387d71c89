#pragma once

// Lines typed on standard input run as console commands in the instance's
// context, on svMain. End of input ends only the reading: a server whose
// standard input is closed keeps running.

namespace console
{
class Context;
}

namespace ky
{
void StartConsoleInput(console::Context* context);
}
