#pragma once

// The three consoles of the process (slot 0 the full console, 1 the mini
// console, 2 the windowed console), made together on the first print or the
// first window frame and kept until the process ends.
//
// Lock order: the print lock, then the table lock, then a console's lock;
// a console's lock is never held while the table lock is taken.

#include "MiniConsole.h"
#include "WindowConsoles.h"

#include <array>

namespace conwindow
{
struct ConsoleSlots
{
	KezBigConsole* full;
	MiniConsole* mini;
	KezWinConsole* windowed;

	std::array<KezBigConsole*, 3> InTableOrder() const { return {full, mini, windowed}; }
};

// Makes the consoles when they do not exist yet.
ConsoleSlots GetConsoles();

// Window thread, inside a frame: the full console below the menu bar.
void DrawFullConsole();
}
