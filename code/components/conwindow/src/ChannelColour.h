#pragma once

// The colour of a channel's label: a hue from the channel name's hash, turned
// into a muted RGB colour, so one channel always has one colour.

#include <cstdint>
#include <string_view>

namespace conwindow
{
struct LabelColour
{
	uint8_t red;
	uint8_t green;
	uint8_t blue;
};

// The name hash of the channel as written: the hue tells "Cmd" from "cmd".
uint32_t ChannelHash(std::string_view channel);

LabelColour ChannelColour(std::string_view channel);
}
