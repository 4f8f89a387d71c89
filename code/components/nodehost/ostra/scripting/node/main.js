// The boot script of every resource's Node.js environment (whose library is
// built without Node's console, timers and performance). It runs as a
// function of (process, require), takes the runtime's host
// object off the global object and installs the script API:
//
// - console: log, info, debug, warn, error and trace print on the resource's
//   channel, script:<resource>.
// - setTimeout, setInterval, setImmediate and their clear functions: the
//   runtime's own, run from the server's tick, so a callback never runs
//   sooner than asked and never after its resource stopped.
// - AddEventHandler(name, handler) / RemoveEventHandler(handle),
//   TriggerEvent(name, ...args), CancelEvent(), WasEventCanceled(); while a
//   handler runs, the global `source` holds the event's source: for an
//   event a player sent ("net:<id>") or one the server raised for a player
//   ("internal-net:<id>"), the player's net id as a number, as the player
//   natives take it; otherwise the source's text.
// - TriggerClientEvent(name, target, ...args) sends an event to a player
//   ("-1": every player), TriggerLatentClientEvent(name, target,
//   bytesPerSecond, ...args) sends it in paced fragments;
//   RegisterNetEvent(name[, handler]) lets players' events of that name
//   reach the handlers; GetPlayers() lists the players,
//   GetPlayerIdentifiers(player) and GetPlayerTokens(player) a player's
//   identifiers and tokens.
// - Ostra.InvokeNative(hash, ...args) calls a native by hash; one of
//   Ostra.ResultAsInteger(), ResultAsLong(), ResultAsFloat(),
//   ResultAsString() or ResultAsObject() among the arguments chooses how its
//   result is read.
// - Functions passed to other resources travel as function references;
//   references received arrive as functions that call across and return the
//   result.
// - exports('name', fn) and exports.resource.name(...): exports between
//   resources.
// - RegisterCommand(name, handler, restricted): a console command.
// - The short names: on (AddEventHandler), onNet (RegisterNetEvent with a
//   handler), emit (TriggerEvent), emitNet (TriggerClientEvent), and
//   setTick(fn) / clearTick(id), fn called at every tick of the resource
//   until cleared.
//
// An error a handler, a timer or a Node callback throws is printed with its
// stack on the resource's channel; the resource runs on.

'use strict';
{
  const host = globalThis.__ostraHost;
  delete globalThis.__ostraHost;

  const util = require('util');
  const path = require('path');
  const Module = require('module');

  const define = (name, value) => {
    Object.defineProperty(globalThis, name, { value, writable: true, enumerable: false, configurable: true });
  };

  const reportError = (error) => {
    const text = error && error.stack ? error.stack : String(error);
    host.print(`SCRIPT ERROR: ${text}\n`);
  };

  const runGuarded = (fn, args) => {
    try {
      fn(...args);
    } catch (error) {
      reportError(error);
    }
  };

  process.on('uncaughtException', reportError);
  process.on('unhandledRejection', reportError);

  // ---------------------------------------------------------------------
  // Console

  const print = (...values) => host.print(`${util.format(...values)}\n`);
  define('console', Object.freeze({
    log: print,
    info: print,
    debug: print,
    warn: print,
    error: print,
    trace: (...values) => {
      const stack = new Error(util.format(...values)).stack.replace(/^Error/, 'Trace');
      host.print(`${stack}\n`);
    },
  }));

  // ---------------------------------------------------------------------
  // Timers, run from the tick

  // Handles answer as Node's Timeout objects do (ref, unref, hasRef,
  // refresh, and their id as a primitive), so code written for Node's timers
  // (Node's own fetch among it) works with them.
  const timers = new Map(); // id -> Timeout
  let lastTimerId = 0;

  class Timeout {
    constructor(fn, delay, args, repeats) {
      lastTimerId += 1;
      this.id = lastTimerId;
      this.fn = fn;
      this.args = args;
      this.delay = delay;
      this.repeats = repeats;
      this.refresh();
    }

    refresh() {
      this.due = host.now() + this.delay;
      timers.set(this.id, this);
      return this;
    }

    ref() { return this; }
    unref() { return this; }
    hasRef() { return true; }
    close() { timers.delete(this.id); return this; }
    [Symbol.toPrimitive]() { return this.id; }
  }

  const addTimer = (fn, delay, args, repeats) => {
    if (typeof fn !== 'function') {
      throw new TypeError('The callback must be a function');
    }
    return new Timeout(fn, Math.max(repeats ? 1 : 0, Number(delay) || 0), args, repeats);
  };
  const clearTimer = (handle) => {
    timers.delete(handle instanceof Timeout ? handle.id : Number(handle));
  };

  define('setTimeout', (fn, delay, ...args) => addTimer(fn, delay, args, false));
  define('setInterval', (fn, delay, ...args) => addTimer(fn, delay, args, true));
  define('setImmediate', (fn, ...args) => addTimer(fn, 0, args, false));
  define('clearTimeout', clearTimer);
  define('clearInterval', clearTimer);
  define('clearImmediate', clearTimer);

  // Functions run at every tick, after the timers due, in the order they
  // were set; one cleared by a function before its turn does not run. A
  // promise one returns is not waited for: the next tick calls it again.
  const tickFunctions = new Map(); // id -> function
  let lastTickId = 0;

  define('setTick', (fn) => {
    if (typeof fn !== 'function') {
      throw new TypeError('setTick: the callback must be a function');
    }
    lastTickId += 1;
    tickFunctions.set(lastTickId, fn);
    return lastTickId;
  });
  define('clearTick', (id) => {
    tickFunctions.delete(Number(id));
  });

  const runTickFunctions = () => {
    for (const [id, fn] of Array.from(tickFunctions)) {
      if (tickFunctions.get(id) !== fn) {
        continue;
      }
      try {
        const result = fn();
        if (result && typeof result.then === 'function') {
          result.then(undefined, reportError);
        }
      } catch (error) {
        reportError(error);
      }
    }
  };

  // Timers due by this tick run in the order they fall due; those due at
  // the same moment in the order they were made. One cleared, or refreshed
  // to a later moment, by a callback before its turn does not run.
  const byDueTime = (a, b) => a.due - b.due || a.id - b.id;
  const tick = () => {
    const now = host.now();
    const due = Array.from(timers.values()).filter((timer) => timer.due <= now).sort(byDueTime);
    for (const timer of due) {
      if (timers.get(timer.id) !== timer || timer.due > now) {
        continue;
      }
      if (timer.repeats) {
        timer.due = now + timer.delay;
      } else {
        timers.delete(timer.id);
      }
      runGuarded(timer.fn, timer.args);
    }
    runTickFunctions();
  };

  // Node's own modules (fetch among them) take the clock from the global.
  define('performance', require('perf_hooks').performance);

  // ---------------------------------------------------------------------
  // Natives by hash

  const resultKinds = { Integer: 1, Long: 2, Float: 3, String: 4, Object: 5 };
  const resultMarkers = new Map();
  const Ostra = {};
  for (const [name, kind] of Object.entries(resultKinds)) {
    const marker = Object.freeze({ resultKind: kind });
    resultMarkers.set(marker, kind);
    Ostra[`ResultAs${name}`] = () => marker;
  }
  Ostra.InvokeNative = (hash, ...args) => {
    let kind = 0;
    const values = [];
    for (const arg of args) {
      const marked = resultMarkers.get(arg);
      if (marked === undefined) {
        values.push(arg);
      } else {
        kind = marked;
      }
    }
    return host.invokeNative(hash, kind, ...values);
  };
  define('Ostra', Object.freeze(Ostra));

  const nativeHash = (name) => {
    let hash = 0;
    for (const byte of Buffer.from(name.toLowerCase())) {
      hash = (hash + byte) >>> 0;
      hash = (hash + (hash << 10)) >>> 0;
      hash = (hash ^ (hash >>> 6)) >>> 0;
    }
    hash = (hash + (hash << 3)) >>> 0;
    hash = (hash ^ (hash >>> 11)) >>> 0;
    return (hash + (hash << 15)) >>> 0;
  };
  const CANCEL_EVENT = nativeHash('CANCEL_EVENT');
  const WAS_EVENT_CANCELED = nativeHash('WAS_EVENT_CANCELED');
  const GET_NUM_PLAYER_INDICES = nativeHash('GET_NUM_PLAYER_INDICES');
  const GET_PLAYER_FROM_INDEX = nativeHash('GET_PLAYER_FROM_INDEX');
  const GET_NUM_PLAYER_IDENTIFIERS = nativeHash('GET_NUM_PLAYER_IDENTIFIERS');
  const GET_PLAYER_IDENTIFIER = nativeHash('GET_PLAYER_IDENTIFIER');
  const GET_NUM_PLAYER_TOKENS = nativeHash('GET_NUM_PLAYER_TOKENS');
  const GET_PLAYER_TOKEN = nativeHash('GET_PLAYER_TOKEN');

  // ---------------------------------------------------------------------
  // Events

  const handlers = new Map(); // event name -> Map(key -> handler)
  const registered = new Set();
  let lastHandlerKey = 0;

  define('AddEventHandler', (eventName, handler) => {
    if (typeof eventName !== 'string') {
      throw new TypeError('AddEventHandler: the event name must be a string');
    }
    if (typeof handler !== 'function') {
      throw new TypeError('AddEventHandler: the handler must be a function');
    }
    let list = handlers.get(eventName);
    if (!list) {
      list = new Map();
      handlers.set(eventName, list);
    }
    lastHandlerKey += 1;
    list.set(lastHandlerKey, handler);
    if (!registered.has(eventName)) {
      registered.add(eventName);
      host.registerEvent(eventName);
    }
    return { name: eventName, key: lastHandlerKey };
  });
  define('RemoveEventHandler', (handle) => {
    const list = handle && handlers.get(handle.name);
    if (list) {
      list.delete(handle.key);
    }
  });
  define('TriggerEvent', (eventName, ...args) => host.triggerEvent(String(eventName), args));
  define('CancelEvent', () => {
    host.invokeNative(CANCEL_EVENT, 0);
  });
  define('WasEventCanceled', () => host.invokeNative(WAS_EVENT_CANCELED, 0) !== 0);
  define('source', '');
  define('TriggerClientEvent', (eventName, target, ...args) =>
    host.triggerClientEvent(String(eventName), String(target), args));
  define('TriggerLatentClientEvent', (eventName, target, bytesPerSecond, ...args) =>
    host.triggerClientEvent(String(eventName), String(target), args, Math.trunc(Number(bytesPerSecond)) || 0));
  define('RegisterNetEvent', (eventName, handler) => {
    if (typeof eventName !== 'string') {
      throw new TypeError('RegisterNetEvent: the event name must be a string');
    }
    host.registerNetEvent(eventName);
    return handler === undefined ? undefined : globalThis.AddEventHandler(eventName, handler);
  });
  // The entries of a list that natives give by count and index, after the
  // arguments before the index.
  const listOf = (countHash, entryHash, ...before) => {
    const list = [];
    const count = host.invokeNative(countHash, resultKinds.Integer, ...before);
    for (let index = 0; index < count; index += 1) {
      list.push(host.invokeNative(entryHash, resultKinds.String, ...before, index));
    }
    return list;
  };
  // The short names, beside the long ones.
  define('on', (eventName, handler) => globalThis.AddEventHandler(eventName, handler));
  define('onNet', (eventName, handler) => globalThis.RegisterNetEvent(eventName, handler));
  define('emit', (eventName, ...args) => globalThis.TriggerEvent(eventName, ...args));
  define('emitNet', (eventName, target, ...args) => globalThis.TriggerClientEvent(eventName, target, ...args));
  define('GetPlayers', () => listOf(GET_NUM_PLAYER_INDICES, GET_PLAYER_FROM_INDEX));
  define('GetPlayerIdentifiers', (player) =>
    listOf(GET_NUM_PLAYER_IDENTIFIERS, GET_PLAYER_IDENTIFIER, String(player)));
  define('GetPlayerTokens', (player) => listOf(GET_NUM_PLAYER_TOKENS, GET_PLAYER_TOKEN, String(player)));

  const scriptSource = (eventSource) => {
    const player = /^(?:internal-)?net:(\d+)$/.exec(eventSource);
    return player ? Number(player[1]) : eventSource;
  };

  const deliverEvent = (eventName, args, eventSource) => {
    const list = handlers.get(eventName);
    if (!list) {
      return;
    }
    const shownSource = scriptSource(eventSource);
    for (const handler of Array.from(list.values())) {
      globalThis.source = shownSource;
      try {
        const result = handler(...args);
        if (result && typeof result.then === 'function') {
          result.then(undefined, reportError);
        }
      } catch (error) {
        reportError(error);
      }
    }
  };

  // ---------------------------------------------------------------------
  // HTTP requests: PerformHttpRequest(url, callback, method, data, headers,
  // options) sends the request off the script's thread and gives its id (-1
  // when the server refused it); callback(status, body, headers, errorText)
  // runs when it ends. Without a callback it gives a promise of
  // { status, body, headers, error }, rejected with the error text when no
  // response came.

  const PERFORM_HTTP_REQUEST_INTERNAL = nativeHash('PERFORM_HTTP_REQUEST_INTERNAL');
  const httpCallbacks = new Map(); // request id -> callback
  let httpListening = false;

  const sendHttpRequest = (url, callback, method, data, headers, options) => {
    const settings = options && typeof options === 'object' ? options : {};
    const request = JSON.stringify({
      url: String(url),
      method: method || 'GET',
      data: data == null ? '' : String(data),
      headers: headers && typeof headers === 'object' ? headers : {},
      followLocation: settings.followLocation !== false,
      responseHeaders: settings.responseHeaders === true,
      timeout: settings.timeout,
    });
    if (!httpListening) {
      httpListening = true;
      globalThis.AddEventHandler('__kez_internal:httpResponse', (id, status, body, responseHeaders, errorText) => {
        const pending = httpCallbacks.get(id);
        if (pending) {
          httpCallbacks.delete(id);
          pending(status, body, responseHeaders, errorText);
        }
      });
    }
    const id = host.invokeNative(PERFORM_HTTP_REQUEST_INTERNAL, resultKinds.Integer, request,
      Buffer.byteLength(request));
    if (id !== -1) {
      httpCallbacks.set(id, callback);
    }
    return id;
  };

  define('PerformHttpRequest', (url, callback, method, data, headers, options) => {
    if (typeof callback === 'function') {
      return sendHttpRequest(url, callback, method, data, headers, options);
    }
    return new Promise((resolve, reject) => {
      const id = sendHttpRequest(url, (status, body, responseHeaders, errorText) => {
        if (status === 0) {
          reject(new Error(errorText));
        } else {
          resolve({ status, body, headers: responseHeaders, error: errorText });
        }
      }, method, data, headers, options);
      if (id === -1) {
        reject(new Error('The server refused the request (see its warning)'));
      }
    });
  });

  // ---------------------------------------------------------------------
  // Function references received from other runtimes

  const releaseReference = new FinalizationRegistry((reference) => host.deleteReference(reference));

  const makeReference = (reference) => {
    const owned = host.duplicateReference(reference);
    const name = owned === undefined ? reference : owned;
    const call = (...args) => host.invokeReference(name, args);
    Object.defineProperty(call, '__kez_functionReference', { value: name });
    if (owned !== undefined) {
      releaseReference.register(call, owned);
    }
    return call;
  };

  // ---------------------------------------------------------------------
  // Console commands: RegisterCommand(name, handler, restricted) runs
  // handler(source, args, rawCommand) when the command is typed. The
  // handler is called for as long as the resource runs, so its reference is
  // held for good rather than until the next tick.

  // A handler the server keeps calling is held by a reference of its own,
  // which nothing frees while the resource runs.
  const holdReference = (fn) => {
    const reference = host.referenceFor(fn);
    host.duplicateReference(reference);
    return reference;
  };

  const REGISTER_COMMAND = nativeHash('REGISTER_COMMAND');
  define('RegisterCommand', (commandName, handler, restricted) => {
    const reference = typeof handler === 'function' ? holdReference(handler) : handler;
    host.invokeNative(REGISTER_COMMAND, 0, String(commandName), reference, restricted === true);
  });

  // ---------------------------------------------------------------------
  // SetHttpHandler(handler): handler(request, response) answers
  // /<resource>/... for as long as the resource runs; its reference is held
  // for good, as a command's.

  const SET_HTTP_HANDLER = nativeHash('SET_HTTP_HANDLER');
  define('SetHttpHandler', (handler) => {
    if (typeof handler !== 'function') {
      throw new TypeError('SetHttpHandler needs a function');
    }
    host.invokeNative(SET_HTTP_HANDLER, 0, holdReference(handler));
  });

  // ---------------------------------------------------------------------
  // Exports between resources: exports('name', fn) offers fn to other
  // resources, exports.resource.name(...) calls the export of another. The
  // two sides meet through the event "__kez_export:<exporter>" with the
  // export's name and a function the exporter calls back with the export,
  // so an export crosses to any runtime as the function reference it is.
  // What a caller found is kept until the exporter stops.

  const EXPORT_EVENT = '__kez_export:';
  const GET_RESOURCE_STATE = nativeHash('GET_RESOURCE_STATE');
  const ownExports = new Map(); // name -> function
  const foundExports = new Map(); // resource -> Map(name -> function)
  let answeringExports = false;
  let forgettingStopped = false;

  const exportFailure = (resource, name) => {
    const state = host.invokeNative(GET_RESOURCE_STATE, resultKinds.String, resource);
    if (state !== 'started' && state !== 'starting') {
      return `Cannot call export ${name}: resource ${resource} is not started`;
    }
    return `No such export ${name} in resource ${resource}`;
  };

  const findExport = (resource, name) => {
    const known = foundExports.get(resource);
    let found = known && known.get(name);
    if (found) {
      return found;
    }
    host.triggerEvent(EXPORT_EVENT + resource, [name, (exported) => { found = exported; }]);
    if (typeof found !== 'function') {
      throw new Error(exportFailure(resource, name));
    }
    if (!forgettingStopped) {
      forgettingStopped = true;
      globalThis.AddEventHandler('onResourceStop', (stopped) => foundExports.delete(stopped));
    }
    if (!foundExports.has(resource)) {
      foundExports.set(resource, new Map());
    }
    foundExports.get(resource).set(name, found);
    return found;
  };

  const exportsOf = (resource) => new Proxy({}, {
    get: (target, name) => (typeof name === 'symbol'
      ? target[name]
      : (...args) => findExport(resource, name)(...args)),
  });

  const addExport = (name, fn) => {
    if (typeof name !== 'string') {
      throw new TypeError('exports: the export\'s name must be a string');
    }
    if (typeof fn !== 'function') {
      throw new TypeError('exports: the export must be a function');
    }
    ownExports.set(name, fn);
    if (!answeringExports) {
      answeringExports = true;
      globalThis.AddEventHandler(EXPORT_EVENT + host.resourceName, (wanted, reply) => {
        const fn = ownExports.get(wanted);
        if (fn && typeof reply === 'function') {
          reply(fn);
        }
      });
    }
  };

  // A script file's `exports` is this object too (see loadScript): what a
  // script assigns to it stays its own, every other name is a resource.
  const assigned = Object.create(null);
  const exportsObject = new Proxy(function exports() {}, {
    apply: (target, self, [name, fn]) => addExport(name, fn),
    get: (target, key) => {
      if (typeof key === 'symbol') {
        return target[key];
      }
      return key in assigned ? assigned[key] : exportsOf(key);
    },
    set: (target, key, value) => {
      assigned[key] = value;
      return true;
    },
  });
  define('exports', exportsObject);

  // ---------------------------------------------------------------------
  // Script files: each runs as a CommonJS module of the resource's folder,
  // so require() finds Node's modules and the resource's own.

  const loadScript = (name, source) => {
    const filename = path.resolve(host.resourcePath || '.', name);
    const script = new Module(filename, null);
    script.filename = filename;
    script.paths = Module._nodeModulePaths(path.dirname(filename));
    script.exports = exportsObject;
    try {
      script._compile(source, filename);
      return true;
    } catch (error) {
      host.print(`Error loading script ${name} in resource ${host.resourceName}: ${error && error.stack ? error.stack : error}\n`);
      return false;
    }
  };

  host.setRoutines(loadScript, deliverEvent, tick, makeReference);
}
