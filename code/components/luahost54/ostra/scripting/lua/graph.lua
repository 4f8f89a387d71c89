-- How values cross between resources: events and function references, and
-- what rides on them (the player lists, state bag handlers, console
-- commands, the HTTP handler, exports). The runtime runs it by this name,
-- ostra:/scripting/lua/graph.lua, as the third of its boot scripts after
-- deferred.lua and scheduler.lua.
--
-- Events. AddEventHandler(name, handler) lets the resource receive the
-- event; every handler runs in a script thread of its own (it may wait),
-- with the event's arguments decoded from msgpack and the global `source`
-- set to the event's source: for an event a player sent ("net:<id>") or one
-- the server raised for a player ("internal-net:<id>": connecting, joining,
-- dropped), the player's net id as a number, as the player natives take it;
-- otherwise the source's text. TriggerEvent(name, ...) sends one to every
-- resource that handles it, this one included.
-- TriggerLatentClientEvent(name, target, bytesPerSecond, ...) sends one to
-- the client of net id `target` (-1: every client) as paced, acknowledged
-- fragments, bytesPerSecond at a time (0 or less: 25000), so a large event
-- does not hold up the client's other traffic. TriggerClientEvent(name,
-- target, ...) sends one at once.
--
-- An event a player sends (source "net:<id>") reaches the handlers only of
-- a name declared with RegisterNetEvent(name[, handler]).
--
-- Function references. A function passed in event arguments or to another
-- resource's function travels as a canonical reference "resource:id:index"
-- (msgpack extension type 10). The receiver gets a callable table; calling
-- it calls the function in its own resource, synchronously, and returns
-- its results. Each received reference holds a count on the function,
-- released when the table is collected; the count a packing takes is
-- released at the next tick, by when every synchronous receiver holds its
-- own.

local InvokeFunctionReference = Ostra.InvokeFunctionReference
local CanonicalizeRef = Ostra.CanonicalizeRef
local CreateThreadNow = Ostra.CreateThreadNow
local SetTimeout = Ostra.SetTimeout
local packArgs = msgpack.pack_args
local unpack = msgpack.unpack
local TriggerEventInternal = TriggerEventInternal
local TriggerLatentClientEventInternal = TriggerLatentClientEventInternal
local TriggerClientEventInternal = TriggerClientEventInternal
local registerNetEventNative = RegisterNetEvent
local GetNumPlayerIndices = GetNumPlayerIndices
local GetPlayerFromIndex = GetPlayerFromIndex
local GetNumPlayerIdentifiers = GetNumPlayerIdentifiers
local GetPlayerIdentifier = GetPlayerIdentifier
local GetNumPlayerTokens = GetNumPlayerTokens
local GetPlayerToken = GetPlayerToken
local RegisterResourceAsEventHandler = RegisterResourceAsEventHandler
local DuplicateFunctionReference = DuplicateFunctionReference
local DeleteFunctionReference = DeleteFunctionReference

-- The element count of a msgpack array, from its header: decoding into a
-- table loses trailing nils.
local function arrayCount(bytes)
	local first = bytes:byte(1)
	if not first then
		return 0
	elseif first >= 0x90 and first <= 0x9f then
		return first - 0x90
	elseif first == 0xdc then
		return (">I2"):unpack(bytes, 2)
	elseif first == 0xdd then
		return (">I4"):unpack(bytes, 2)
	end
	return 0
end

local function decodeArguments(bytes)
	if not bytes or #bytes == 0 then
		return {}, 0
	end
	local values = unpack(bytes)
	if type(values) ~= "table" then
		return {}, 0
	end
	return values, arrayCount(bytes)
end

---------------------------------------------------------------------------
-- Events

local handlers = {}   -- event name -> { [key] = handler }, in no order
local registered = {} -- event names the host already knows we handle
local lastHandlerKey = 0

function AddEventHandler(eventName, handler)
	assert(type(eventName) == "string", "AddEventHandler: the event name must be a string")
	assert(type(handler) == "function" or type(handler) == "table", "AddEventHandler: the handler must be callable")
	local list = handlers[eventName]
	if not list then
		list = {}
		handlers[eventName] = list
	end
	lastHandlerKey = lastHandlerKey + 1
	list[lastHandlerKey] = handler
	if not registered[eventName] then
		registered[eventName] = true
		RegisterResourceAsEventHandler(eventName)
	end
	return { name = eventName, key = lastHandlerKey }
end

function RemoveEventHandler(handle)
	local list = handle and handlers[handle.name]
	if list then
		list[handle.key] = nil
	end
end

function TriggerEvent(eventName, ...)
	local payload = packArgs(...)
	return TriggerEventInternal(eventName, payload, #payload)
end

function TriggerLatentClientEvent(eventName, target, bytesPerSecond, ...)
	local payload = packArgs(...)
	TriggerLatentClientEventInternal(eventName, tostring(math.tointeger(target) or target), payload, #payload,
		math.tointeger(bytesPerSecond) or 0)
end

-- The client of net id `target` (-1: every client) gets the event at once.
function TriggerClientEvent(eventName, target, ...)
	local payload = packArgs(...)
	TriggerClientEventInternal(eventName, tostring(math.tointeger(target) or target), payload, #payload)
end

-- A player's event reaches this resource's handlers only under a name
-- declared here; the handler, when given, is added as AddEventHandler adds it.
function RegisterNetEvent(eventName, handler)
	assert(type(eventName) == "string", "RegisterNetEvent: the event name must be a string")
	registerNetEventNative(eventName)
	if handler ~= nil then
		return AddEventHandler(eventName, handler)
	end
end

-- The connected players' net ids as text, in ascending order.
function GetPlayers()
	local players = {}
	for index = 0, GetNumPlayerIndices() - 1 do
		players[#players + 1] = GetPlayerFromIndex(index)
	end
	return players
end

-- A player's entries of a list that natives give by count and index.
local function listOf(count, entry, player)
	local list = {}
	for index = 0, count(player) - 1 do
		list[#list + 1] = entry(player, index)
	end
	return list
end

-- A player's identifiers ("ip:127.0.0.1", ...) and tokens, in order.
function GetPlayerIdentifiers(player)
	return listOf(GetNumPlayerIdentifiers, GetPlayerIdentifier, player)
end

function GetPlayerTokens(player)
	return listOf(GetNumPlayerTokens, GetPlayerToken, player)
end

-- The source the handlers see.
local function scriptSource(eventSource)
	if type(eventSource) ~= "string" then
		return eventSource
	end
	local netId = eventSource:match("^net:(%d+)$") or eventSource:match("^internal%-net:(%d+)$")
	return netId and math.tointeger(tonumber(netId)) or eventSource
end

-- The body of a handler's thread. The tail call leaves the thread holding
-- the arguments only as far as the handler keeps them, so references among
-- them are released when the handler drops them.
local function handlerThread(handler, shownSource, arguments, count)
	return function()
		local values = arguments
		arguments = nil
		source = shownSource
		return handler(table.unpack(values, 1, count))
	end
end

Ostra.SetEventRoutine(function(eventName, payload, eventSource)
	local list = handlers[eventName]
	if not list or next(list) == nil then
		return
	end
	local arguments, count = decodeArguments(payload)
	local shownSource = scriptSource(eventSource)
	local keys = {}
	for key in pairs(list) do
		keys[#keys + 1] = key
	end
	table.sort(keys)
	for _, key in ipairs(keys) do
		local handler = list[key]
		if handler then
			CreateThreadNow(handlerThread(handler, shownSource, arguments, count), eventName)
		end
	end
end)

---------------------------------------------------------------------------
-- Function references

local references = {}  -- index -> { fn = function, count = holders }
local indexOf = {}     -- function -> index
local lastIndex = 0

local function takeReference(fn)
	local index = indexOf[fn]
	if index then
		references[index].count = references[index].count + 1
		return index
	end
	lastIndex = lastIndex + 1
	references[lastIndex] = { fn = fn, count = 1 }
	indexOf[fn] = lastIndex
	return lastIndex
end

local function releaseReference(index)
	local reference = references[index]
	if not reference then
		return
	end
	reference.count = reference.count - 1
	if reference.count <= 0 then
		references[index] = nil
		indexOf[reference.fn] = nil
	end
end

-- Counts taken by packing, released together at the next tick.
local packedCounts = {}
local function releasePackedCounts()
	local counts = packedCounts
	packedCounts = {}
	for _, index in ipairs(counts) do
		releaseReference(index)
	end
end

local function packFunction(fn)
	local index = takeReference(fn)
	if #packedCounts == 0 then
		SetTimeout(0, releasePackedCounts)
	end
	packedCounts[#packedCounts + 1] = index
	return CanonicalizeRef(index)
end

local function decodeResults(bytes)
	local values, count = decodeArguments(bytes)
	return table.unpack(values, 1, count)
end

local ReferenceProxy = {}

local function makeProxy(reference)
	-- The proxy's own count; without one (the function is gone) the proxy
	-- still names it, and calling it fails in the host.
	local owned = DuplicateFunctionReference(reference)
	local proxy = { __kez_functionReference = owned or reference, owned = owned ~= nil }
	return setmetatable(proxy, ReferenceProxy)
end

-- A failed call is the caller's error, at the caller's line.
ReferenceProxy.__call = function(proxy, ...)
	local ok, result = pcall(InvokeFunctionReference, proxy.__kez_functionReference, packArgs(...))
	if not ok then
		error(result, 2)
	end
	if result then
		return decodeResults(result)
	end
end

ReferenceProxy.__gc = function(proxy)
	if proxy.owned then
		DeleteFunctionReference(proxy.__kez_functionReference)
	end
end

local functionReference = {
	__ext = 10,
	__pack = function(value)
		if type(value) == "function" then
			return packFunction(value)
		end
		return value.__kez_functionReference
	end,
	__unpack = function(reference)
		return makeProxy(reference)
	end,
}
msgpack.extend(functionReference)
msgpack.settype("function", functionReference)
-- The server's own callbacks (a connecting player's deferral) arrive as
-- type 11; they decode the same way, and this side still packs type 10.
msgpack.extend({
	__ext = 11,
	__pack = functionReference.__pack,
	__unpack = functionReference.__unpack,
})

Ostra.SetCallRefRoutine(function(index, argumentBytes)
	local reference = references[index]
	if not reference then
		error(("no function reference %d in this resource"):format(index))
	end
	local arguments, count = decodeArguments(argumentBytes)
	return packArgs(reference.fn(table.unpack(arguments, 1, count)))
end)

Ostra.SetDuplicateRefRoutine(function(index)
	local reference = references[index]
	if not reference then
		return -1
	end
	reference.count = reference.count + 1
	return index
end)

Ostra.SetDeleteRefRoutine(releaseReference)

-- A state bag change handler is a function here; the host keeps its own
-- count on the reference until the handler is removed or the resource stops.
local addStateBagChangeHandler = AddStateBagChangeHandler
function AddStateBagChangeHandler(keyFilter, bagFilter, handler)
	assert(type(handler) == "function", "AddStateBagChangeHandler needs a function")
	return addStateBagChangeHandler(keyFilter, bagFilter, packFunction(handler))
end

-- Natives that hand out an object give its msgpack bytes, decoded here.
Ostra.ResultAsObject2(unpack)

-- A console command calls its handler for as long as the resource runs, so
-- the handler's reference is held for good rather than until the next tick.
local registerCommandNative = RegisterCommand
function RegisterCommand(commandName, handler, restricted)
	if type(handler) == "function" then
		handler = CanonicalizeRef(takeReference(handler))
	end
	return registerCommandNative(commandName, handler, restricted == true)
end

-- The HTTP handler answers /<resource>/... for as long as the resource
-- runs: handler(request, response), whose functions are called with a dot
-- or a colon (response.send(text) or response:send(text)).
local setHttpHandlerNative = SetHttpHandler
function SetHttpHandler(handler)
	assert(type(handler) == "function", "SetHttpHandler needs a function")
	return setHttpHandlerNative(CanonicalizeRef(takeReference(handler)))
end

---------------------------------------------------------------------------
-- Exports between resources
--
-- exports('name', fn) offers fn to other resources; exports.resource:name(...)
-- (or exports.resource.name(...)) calls the export of another. The two sides
-- meet through the event "__kez_export:<exporter>", whose arguments are the
-- export's name and a function the exporter calls back with the export: so
-- an export crosses to any runtime as the function reference it is. The
-- caller keeps what it found until the exporter stops.

local exportEventPrefix = "__kez_export:"
local GetCurrentResourceName = GetCurrentResourceName
local GetResourceState = GetResourceState

local ownExports = {}       -- name -> function offered by this resource
local answeringExports = false
local foundExports = {}     -- resource -> { name -> function reference }
local forgettingStopped = false

local function exportFailure(resource, name)
	local state = GetResourceState(resource)
	if state ~= "started" and state ~= "starting" then
		return ("Cannot call export %s: resource %s is not started"):format(name, resource)
	end
	return ("No such export %s in resource %s"):format(name, resource)
end

-- The export, or an error at the caller's call (two levels above).
local function findExport(resource, name)
	local known = foundExports[resource]
	local found = known and known[name]
	if found then
		return found
	end
	TriggerEvent(exportEventPrefix .. resource, name, function(export)
		found = export
	end)
	if not found then
		error(exportFailure(resource, name), 3)
	end
	if not forgettingStopped then
		forgettingStopped = true
		AddEventHandler("onResourceStop", function(stopped)
			foundExports[stopped] = nil
		end)
	end
	foundExports[resource] = known or {}
	foundExports[resource][name] = found
	return found
end

local function exportsOf(resource)
	local calls = {}
	return setmetatable(calls, {
		__index = function(_, name)
			-- The colon form passes this table first; it is not an argument.
			return function(first, ...)
				local export = findExport(resource, name)
				if first == calls then
					return export(...)
				end
				return export(first, ...)
			end
		end,
	})
end

exports = setmetatable({}, {
	__index = function(_, resource)
		return exportsOf(resource)
	end,
	__call = function(_, name, fn)
		assert(type(name) == "string", "exports: the export's name must be a string")
		assert(type(fn) == "function" or type(fn) == "table", "exports: the export must be callable")
		ownExports[name] = fn
		if not answeringExports then
			answeringExports = true
			AddEventHandler(exportEventPrefix .. GetCurrentResourceName(), function(wanted, reply)
				local export = ownExports[wanted]
				if export and reply then
					reply(export)
				end
			end)
		end
	end,
})
