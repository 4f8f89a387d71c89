#pragma once

// ky::ResourceHttpLoop: where the resource HTTP handlers do their work, the
// loop that runs the resources' scripts, and its frames. The main mode's is
// the game server's svMain (its callback list, timed callbacks and ticks);
// the monitor mode, which has no game server, gives the loop that ticks its
// resources.

#include "KyExport.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ky
{
class ServerInstanceBase;

class ResourceHttpLoop
{
public:
	virtual ~ResourceHttpLoop() = default;

	// Any thread: queues the call on the loop, after what is queued already;
	// never runs it inside the caller, also when called on the loop.
	virtual void Post(std::function<void()> call) = 0;

	// On the loop: runs the call on the loop once the delay has passed.
	virtual void After(int64_t delayMs, std::function<void()> call) = 0;

	// Once, at set-up: runs the call on the loop at the end of every frame.
	virtual void EachFrame(std::function<void()> call) = 0;
};

// Gives the instance (and its resource manager) the handlers SetHttpHandler
// fills, working on the loop. Call once, after the instance's HTTP registry
// and resource manager exist.
KY_EXPORT void AttachResourceHttpHandlers(ServerInstanceBase* instance, std::unique_ptr<ResourceHttpLoop> loop);
}
