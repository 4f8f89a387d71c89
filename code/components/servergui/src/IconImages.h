#pragma once

// Window icons from `sv_icon`: Base64 image text decoded into the image at
// its own size (the big icon) and a 16 x 16 copy scaled with a cubic filter
// (the small icon), both 8-bit RGBA.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ky
{
struct IconImage
{
	int width = 0;
	int height = 0;
	std::vector<uint8_t> rgba;
};

struct IconImages
{
	IconImage big;
	IconImage small;
};

// Empty when the text is not Base64 or the bytes are no image stb decodes.
std::optional<IconImages> BuildIcons(const std::string& base64Text);
}
