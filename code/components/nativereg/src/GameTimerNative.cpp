// The registry's own native: the server's millisecond clock.

#include "InitFunction.h"
#include "ScriptEngine.h"
#include "ServerClock.h"

#include <cstdint>

static InitFunction initFunction([] {
	ky::ScriptEngine::RegisterNativeHandler("GET_GAME_TIMER", [](ky::ScriptContext& context) {
		context.SetResult<int64_t>(msec().count());
	});
});
