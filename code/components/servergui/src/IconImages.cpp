/*
 * Turns Base64 text into two RGBA images: Botan decodes the bytes, stb decodes the picture at its
 * own size, and stb's resizer makes the 16 x 16 copy from the same pixels. A failure at any of
 * these stages returns an empty optional, so a caller gets both icons or neither.
 */
#include "IconImages.h"

#include <botan/base64.h>
#include <botan/exceptn.h>
#include <stb_image.h>
#include <stb_image_resize.h>

#include <memory>

namespace ky
{
namespace
{
constexpr int kSmallIconPixels = 16;
constexpr int kChannels = 4;
}

std::optional<IconImages> BuildIcons(const std::string& base64Text)
{
	Botan::secure_vector<uint8_t> bytes;
	try
	{
		// The second argument makes Botan skip whitespace, so text broken into lines decodes too.
		bytes = Botan::base64_decode(base64Text, true);
	}
	catch (const Botan::Exception&)
	{
		return std::nullopt;
	}
	// stb takes the length as an int, so a larger size would not survive the cast below.
	if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
	{
		return std::nullopt;
	}

	int width = 0;
	int height = 0;
	int channels = 0;
	// Asking for kChannels yields four bytes per pixel whatever the image holds; `channels` only
	// receives the image's own count and must not be used for sizes.
	std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
	    stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, kChannels),
	    stbi_image_free);
	if (!pixels || width <= 0 || height <= 0)
	{
		return std::nullopt;
	}

	IconImages icons;
	icons.big.width = width;
	icons.big.height = height;
	// Widening the first factor makes the whole product size_t, where int could overflow.
	icons.big.rgba.assign(pixels.get(), pixels.get() + static_cast<size_t>(width) * height * kChannels);

	icons.small.width = kSmallIconPixels;
	icons.small.height = kSmallIconPixels;
	icons.small.rgba.resize(kSmallIconPixels * kSmallIconPixels * kChannels);
	// The strides of 0 mean tightly packed rows, and 3 is the index of the alpha channel.
	int scaled = stbir_resize_uint8_generic(pixels.get(), width, height, 0, icons.small.rgba.data(), kSmallIconPixels,
	                                        kSmallIconPixels, 0, kChannels, 3, 0, STBIR_EDGE_CLAMP,
	                                        STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr);
	if (!scaled)
	{
		return std::nullopt;
	}
	return icons;
}
}
