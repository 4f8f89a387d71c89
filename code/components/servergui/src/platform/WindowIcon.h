#pragma once

// Sets the SDL window's icon. SDL takes one image, so the big icon (the
// image at its own size) is used.

#include "IconImages.h"

namespace ky
{
void SetWindowIcon(void* sdlWindow, const IconImages& icons);
}
