#pragma once

// The titles of the GUI window and of the process's text console, made from
// the instance's settings.

#include <optional>
#include <string>

namespace console
{
class Context;
}

namespace ky
{
// The variable's value as text, from the context only.
std::optional<std::string> FindSetting(console::Context* context, const std::string& name);

// `gamename` of the context, else of its parent, else "unknown".
std::string GameNameOf(console::Context* context);

std::string MakeWindowTitle(const std::string& gameName, const std::string& hostName);

// "/Castellan" after the game name when the default context has
// `CastellanServerMode`, whatever its value.
std::string MakeTextConsoleTitle(const std::string& gameName, bool castellan, const std::string& hostName);

bool IsCastellanServer();
}
