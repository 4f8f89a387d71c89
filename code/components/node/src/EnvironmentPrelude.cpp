// The prelude every environment of the library runs before its main script.
// It is compiled by Node as a function of (process, require), like the main
// script it precedes.
//
// Monitor mode keeps children away from the server's console input: the
// flag is read once, from this environment's own variable store, when the
// environment loads. Asynchronous children get no standard input when they
// would inherit a descriptor for it (a pipe, a wrapped stream or "ignore"
// stay); synchronous children never get one, so input given for them is not
// delivered. The bindings are wrapped rather than the JavaScript modules, so
// every module built on them follows.

#include "NodeEmbedder.h"

#include <node.h>

namespace node::embedder
{
namespace
{
constexpr const char* kPrelude = R"JS('use strict';
{
  Object.defineProperty(process, 'isOstraAltMode', {
    value: __ALT_MODE__, writable: false, enumerable: true, configurable: false,
  });

  if (process.env.NODE_KEZ_IS_MONITOR_MODE === '1') {
    const { Process } = process.binding('process_wrap');
    const spawnChild = Process.prototype.spawn;
    Process.prototype.spawn = function spawn(options) {
      const stdio = options && options.stdio;
      if (Array.isArray(stdio) && stdio.length > 0 && stdio[0] &&
          (stdio[0].type === 'inherit' || stdio[0].type === 'fd')) {
        stdio[0] = { type: 'ignore' };
      }
      return spawnChild.call(this, options);
    };

    const spawnSyncBinding = process.binding('spawn_sync');
    const spawnSyncChild = spawnSyncBinding.spawn;
    spawnSyncBinding.spawn = function spawn(options) {
      const stdio = options && options.stdio;
      if (Array.isArray(stdio) && stdio.length > 0) {
        stdio[0] = { type: 'ignore' };
      }
      return spawnSyncChild.call(this, options);
    };
  }

  if (!process.isOstraAltMode) {
    for (const name of ['console', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval',
                        'setImmediate', 'clearImmediate', 'performance']) {
      delete globalThis[name];
    }
  }
}
)JS";

std::string PreludeFor(bool altMode)
{
	std::string prelude = kPrelude;
	const std::string marker = "__ALT_MODE__";
	prelude.replace(prelude.find(marker), marker.size(), altMode ? "true" : "false");
	return prelude;
}
}

bool LoadEnvironment(Environment* environment, bool altMode, const std::string& mainSource)
{
	std::string source = PreludeFor(altMode) + mainSource;
	return !node::LoadEnvironment(environment, source.c_str()).IsEmpty();
}
}
