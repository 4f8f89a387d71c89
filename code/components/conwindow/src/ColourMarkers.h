#pragma once

// The colour markers of printed text, drawn as colours: a caret and a digit
// ("^1" red ... "^9") sets the colour of the text after it, "^7" gives the
// line its own colour back. As on the text console, a colour set on one line
// goes on into the next lines until another marker.

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace conwindow
{
// The marker that gives back a line's own colour; every console starts with it.
inline constexpr uint8_t kOwnColour = 7;

struct ColouredRun
{
	std::string_view text;
	// The marker digit in effect for the text.
	uint8_t colour;
};

// The text between the markers, each run with the colour it is drawn in;
// the markers themselves are left out. Runs may be empty.
std::vector<ColouredRun> SplitColourMarkers(std::string_view text, uint8_t startColour);

// The colour in effect after the text.
uint8_t ColourAfter(std::string_view text, uint8_t startColour);

// The text as it is shown, without its markers.
std::string WithoutColourMarkers(std::string_view text);

// The colour of a marker digit, with the line's own colour for kOwnColour.
ImVec4 MarkerColour(uint8_t colour, const ImVec4& ownColour);
}
