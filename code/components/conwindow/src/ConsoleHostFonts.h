#pragma once

// The host's fonts: DejaVu Sans Mono at 18 px, added to the atlas twice (the
// first is every window's default, the second the mini console's), or
// ImGui's built-in font when the file is missing.

struct ImFont;

namespace conwindow
{
// Inside an ImGui context whose atlas is not built yet.
void AddConsoleFonts();

// The mini console's font; null before a host added its fonts.
ImFont* GetMiniConsoleFont();
}
