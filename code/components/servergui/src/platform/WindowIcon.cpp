/*
 * Wraps the big icon's pixels in a temporary SDL surface and hands it to the window.
 */
#include "WindowIcon.h"

#include <SDL.h>

namespace ky
{
void SetWindowIcon(void* sdlWindow, const IconImages& icons)
{
	const IconImage& image = icons.big;
	// The surface borrows the pixels without copying, so `icons` must outlive it. A row is width *
	// 4 bytes.
	SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
	                                                          image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
	if (!surface)
	{
		return;
	}
	SDL_SetWindowIcon(static_cast<SDL_Window*>(sdlWindow), surface);
	SDL_FreeSurface(surface);
}
}
