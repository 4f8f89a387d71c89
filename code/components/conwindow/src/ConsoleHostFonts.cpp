/*
 * Loads the font file into a process-long buffer and registers it twice with the current ImGui
 * context's atlas, remembering the second font for the mini console.
 */
#include "ConsoleHostFonts.h"

#include <imgui.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace conwindow
{
namespace
{
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr float kFontPixels = 18.0f;

// Window thread: written when a host adds its fonts, read while it draws.
ImFont* g_miniConsoleFont = nullptr;

// Read once; the atlas borrows it for every host.
const std::vector<char>& FontBytes()
{
	// An unreadable file leaves the vector empty, and that result is kept too, so later hosts also
	// get the built-in font.
	static const std::vector<char> bytes = [] {
		std::ifstream file(kFontPath, std::ios::binary);
		return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	}();
	return bytes;
}
}

void AddConsoleFonts()
{
	ImGuiIO& io = ImGui::GetIO();
	const std::vector<char>& bytes = FontBytes();
	if (bytes.empty())
	{
		io.Fonts->AddFontDefault();
		g_miniConsoleFont = io.Fonts->AddFontDefault();
		return;
	}
	ImFontConfig config;
	// Otherwise the atlas would free memory that belongs to the static vector, once for each font
	// added.
	config.FontDataOwnedByAtlas = false;
	void* data = const_cast<char*>(bytes.data());
	int size = static_cast<int>(bytes.size());
	io.Fonts->AddFontFromMemoryTTF(data, size, kFontPixels, &config);
	g_miniConsoleFont = io.Fonts->AddFontFromMemoryTTF(data, size, kFontPixels, &config);
}

ImFont* GetMiniConsoleFont()
{
	return g_miniConsoleFont;
}
}
