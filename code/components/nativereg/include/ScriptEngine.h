#pragma once

// The process-wide table of natives, by 64-bit native hash. Components fill
// it from their init functions during start-up, on the thread that
// initialises the components; afterwards it is only read, from any thread,
// without a lock. A component that registers later must do so while no
// other thread reads the table.

#include "KyExport.h"
#include "ScriptContext.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ky
{
using NativeHandler = std::function<void(ScriptContext&)>;

class KY_EXPORT ScriptEngine
{
public:
	ScriptEngine() = default;
	ScriptEngine(const ScriptEngine&) = default;
	ScriptEngine& operator=(const ScriptEngine&);
	ScriptEngine& operator=(ScriptEngine&&);

	// Registers under the name's native hash; the last registration wins.
	static void RegisterNativeHandler(const std::string& nativeName, NativeHandler function);
	static void RegisterNativeHandler(uint64_t nativeIdentifier, NativeHandler function);

	// A copy of the handler, or nothing when the hash is unknown.
	static boost::optional<NativeHandler> GetNativeHandler(uint64_t nativeIdentifier);

	// The table's own handler, stable for the life of the process (a later
	// registration assigns into the same place), or null.
	static NativeHandler* GetNativeHandlerPtr(uint64_t nativeIdentifier);

	// The name the native was registered under, for error texts; empty for
	// one registered by hash alone or not at all. Stable for the life of the
	// process.
	static std::string_view GetNativeName(uint64_t nativeIdentifier);
};
}
