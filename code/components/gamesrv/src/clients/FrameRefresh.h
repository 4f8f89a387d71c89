#pragma once

// When a client's msgFrame is due: its first one, a change of its lockdown
// or of the synchronisation style, or more than a second of frame time
// since the last one, so an idle client still hears from the server.

#include <cstdint>

namespace ky
{
// A client's msgFrame state as of its last send.
struct FrameState
{
	bool lockdown = false;
	uint8_t syncStyle = 0;
	int64_t lastFrame = 0;
};

constexpr int64_t kFrameRefreshMs = 1000;

// `last` is null before the client's first msgFrame.
constexpr bool FrameIsDue(const FrameState* last, bool lockdown, uint8_t style, int64_t frameTime)
{
	return !last || last->lockdown != lockdown || last->syncStyle != style ||
	       frameTime - last->lastFrame > kFrameRefreshMs;
}
}
