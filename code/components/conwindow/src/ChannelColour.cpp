/*
 * Spreads channel hashes over 360 hues and computes each colour byte from the hue shifted by a
 * third of the circle.
 */
#include "ChannelColour.h"

#include "NameHash.h"

namespace conwindow
{
uint32_t ChannelHash(std::string_view channel)
{
	return ky::HashName(channel, ky::NameCase::AsWritten);
}

namespace
{
constexpr float kLow = 0.08f;
constexpr float kHigh = 0.72f;

float HueComponent(float t)
{
	// The shifts leave t between -1/3 and 4/3, so one wrap suffices.
	if (t < 0.0f)
	{
		t += 1.0f;
	}
	if (t > 1.0f)
	{
		t -= 1.0f;
	}
	if (6.0f * t < 1.0f)
	{
		return kLow + (kHigh - kLow) * 6.0f * t;
	}
	if (2.0f * t < 1.0f)
	{
		return kHigh;
	}
	if (3.0f * t < 2.0f)
	{
		return kLow + (kHigh - kLow) * (2.0f / 3.0f - t) * 6.0f;
	}
	return kLow;
}

uint8_t ToByte(float component)
{
	return static_cast<uint8_t>(static_cast<int>(component * 255.0f) & 0xFF);
}
}

LabelColour ChannelColour(std::string_view channel)
{
	// A remainder of 120 gives hue 1/3 and the bytes 20, 183, 20.
	float hue = static_cast<float>(ChannelHash(channel) % 360) / 360.0f;
	return {ToByte(HueComponent(hue - 1.0f / 3.0f)), ToByte(HueComponent(hue)), ToByte(HueComponent(hue + 1.0f / 3.0f))};
}
}
