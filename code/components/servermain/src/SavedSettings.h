#pragma once

// Settings saved with `seta` live in one file in the working folder. Both
// configuration passes run it before the command line, so the operator's own
// files and command line still have the last word; once the configuration
// is done the server saves it whenever a saved setting changed, and once
// more when it quits.

namespace console
{
class Context;
}

namespace ky
{
inline constexpr const char* kSavedSettingsFile = "saved-settings.cfg";

// Runs the saved settings in the context; nothing when there are none yet.
void RunSavedSettings(console::Context* context);

// On the server's main loop, once the configuration is done: installs the
// settings writer and saves from then on, checking once a second.
void StartSavingSettings(console::Context* context);

// Saves now if a saved setting changed since the last save.
void SaveChangedSettings(console::Context* context);
}
