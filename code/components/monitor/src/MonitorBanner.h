/*
 * Holds the banner as one string, which the monitor prints at start-up as a "%s" argument, so a
 * percent sign added to it would print as itself.
 */
#pragma once

// The monitor's start-up banner: 22 lines, each ending in a line break.

namespace ky
{
// The adjacent literals join into one string. Each backslash of the drawing is written twice, so
// rows that line up in print do not line up here.
inline constexpr const char* kMonitorBanner =
    "   ___                              \n"
    "  / _ \\ _   _  _____   ____ _ _ __  \n"
    " | | | | | | |/ _ \\ \\ / / _` | '_ \\ \n"
    " | |_| | |_| | (_) \\ V / (_| | | | |\n"
    "  \\__\\_\\\\__,_|\\___/ \\_/ \\__,_|_| |_|\n"
    "\n"
    "  ____\n"
    " / ___|  ___ _ ____   _____ _ __\n"
    " \\___ \\ / _ \\ '__\\ \\ / / _ \\ '__|\n"
    "  ___) |  __/ |   \\ V /  __/ |\n"
    " |____/ \\___|_|    \\_/ \\___|_|\n"
    "\n"
    "  __  __             _ _\n"
    " |  \\/  | ___  _ __ (_) |_ ___  _ __\n"
    " | |\\/| |/ _ \\| '_ \\| | __/ _ \\| '__|\n"
    " | |  | | (_) | | | | | || (_) | |\n"
    " |_|  |_|\\___/|_| |_|_|\\__\\___/|_|\n"
    "\n"
    "  The administration mode: the administration resource\n"
    "  (ostra/system_resources/monitor) runs the game server as its child\n"
    "  and serves its pages to a browser.\n"
    "\n";
}
