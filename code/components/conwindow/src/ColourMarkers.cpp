/*
 * Scans text for caret-and-digit markers and turns them into coloured runs. One marker test serves
 * both the splitting and the carried colour, so the colour a line ends with matches its last run.
 */
#include "ColourMarkers.h"

namespace conwindow
{
namespace
{
bool IsMarkerAt(std::string_view text, size_t at)
{
	return text[at] == '^' && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9';
}

// The text console's palette: ^0 bright white, ^1 bright red, ^2 green,
// ^3 bright yellow, ^4 bright blue, ^5 cyan, ^6 magenta, ^8 red, ^9 blue.
const ImVec4 kPalette[10] = {
    {1.0f, 1.0f, 1.0f, 1.0f},    {1.0f, 0.333f, 0.333f, 1.0f}, {0.0f, 0.804f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.333f, 1.0f},
    {0.361f, 0.361f, 1.0f, 1.0f}, {0.0f, 0.804f, 0.804f, 1.0f}, {0.804f, 0.0f, 0.804f, 1.0f}, {},
    {0.804f, 0.0f, 0.0f, 1.0f},  {0.239f, 0.239f, 0.933f, 1.0f},
};
}

// The runs view the caller's text, which must outlive them. "a^1b" started with 7 gives "a" in 7
// and "b" in 1; text without markers gives one run.
std::vector<ColouredRun> SplitColourMarkers(std::string_view text, uint8_t startColour)
{
	std::vector<ColouredRun> runs;
	uint8_t colour = startColour;
	size_t runStart = 0;
	for (size_t i = text.find('^'); i != std::string_view::npos; i = text.find('^', i + 1))
	{
		if (!IsMarkerAt(text, i))
		{
			// The caret stays in the run as text, so "^^1x" shows one caret before the coloured x.
			continue;
		}
		runs.push_back({text.substr(runStart, i - runStart), colour});
		colour = static_cast<uint8_t>(text[i + 1] - '0');
		runStart = i + 2;
		++i;
	}
	runs.push_back({text.substr(runStart), colour});
	return runs;
}

uint8_t ColourAfter(std::string_view text, uint8_t startColour)
{
	uint8_t colour = startColour;
	for (size_t i = text.find('^'); i != std::string_view::npos; i = text.find('^', i + 1))
	{
		if (IsMarkerAt(text, i))
		{
			colour = static_cast<uint8_t>(text[i + 1] - '0');
			++i;
		}
	}
	return colour;
}

std::string WithoutColourMarkers(std::string_view text)
{
	std::string shown;
	for (const ColouredRun& run : SplitColourMarkers(text, kOwnColour))
	{
		shown += run.text;
	}
	return shown;
}

ImVec4 MarkerColour(uint8_t colour, const ImVec4& ownColour)
{
	// The palette's entry for 7 is an empty placeholder, and larger values would index past its
	// end.
	if (colour == kOwnColour || colour > 9)
	{
		return ownColour;
	}
	ImVec4 shown = kPalette[colour];
	// Fading a line through its alpha fades its marked text too.
	shown.w = ownColour.w;
	return shown;
}
}
