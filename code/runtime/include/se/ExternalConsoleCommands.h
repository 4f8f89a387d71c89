#pragma once

// The commands an external developer console may run without an operator's
// add_ace, granted to the principal "system.extConsole". The console window
// and the developer console bridge both grant them; granting twice is
// harmless.

#include "se/Security.h"

#include <array>
#include <string>
#include <string_view>

namespace se
{
inline constexpr std::array<std::string_view, 33> kExternalConsoleCommands = {
	"connect",
	"quit",
	"cl_drawFPS",
	"bind",
	"rbind",
	"unbind",
	"disconnect",
	"storymode",
	"loadlevel",
	"cl_drawPerf",
	"profile_reticuleSize",
	"profile_musicVolumeInMp",
	"profile_musicVolume",
	"profile_sfxVolume",
	"cl_customCrosshair",
	"cl_crosshairdot",
	"cl_crosshairsize",
	"cl_crosshairstyle",
	"cl_crosshairthickness",
	"cl_crosshairgap",
	"cl_crosshair_drawoutline",
	"cl_crosshair_outlinethickness",
	"cl_crosshaircolor",
	"cl_crosshaircolor_r",
	"cl_crosshaircolor_g",
	"cl_crosshaircolor_b",
	"cl_crosshairusealpha",
	"cl_crosshairalpha",
	"cl_crosshair_dynamic_splitdist",
	"cl_crosshair_dynamic_splitalpha_innermod",
	"cl_crosshair_dynamic_splitalpha_outermod",
	"cl_crosshair_dynamic_maxdist_splitratio",
	"cl_crosshair_t",
};

// In the calling thread's current access-control context.
inline void GrantExternalConsoleCommands()
{
	Context* context = seGetCurrentContext();
	for (std::string_view name : kExternalConsoleCommands)
	{
		GrantOnce(context, Principal{"system.extConsole"}, Object{"command." + std::string(name)});
	}
}
}
