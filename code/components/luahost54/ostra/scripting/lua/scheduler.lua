-- Script threads as the runtime runs them, and what the host asks of them.
--
-- Ostra.CreateThread(f), Ostra.CreateThreadNow(f [, name]) and
-- Ostra.SetTimeout(ms, f) make threads; inside one, Ostra.Wait(ms) sleeps
-- (nil or 0: until the next tick) and Ostra.Await(deferred) waits for a
-- deferred value (deferred.lua).
--
-- Registered here: the boundary routine, which gives each new thread an id
-- the host's stack traces can name, and the stack-trace routine, which turns
-- a thread's frames into the msgpack array of frames the host formats.

local coroutineYield = coroutine.yield
local getinfo = debug.getinfo
local pack = msgpack.pack

local AWAIT = Ostra.AwaitSentinel()

local lastBoundary = 0
Ostra.SetBoundaryRoutine(function(fn)
	lastBoundary = lastBoundary + 1
	return lastBoundary, fn
end)

-- Suspends the running thread until the deferred settles; returns its
-- values or raises its error.
function Ostra.Await(deferred)
	if deferred:isPending() then
		-- The runtime answers the await sentinel with a continuation that
		-- resumes this thread once; the thread then stays suspended (false
		-- schedules nothing) until the deferred calls it.
		local continue = coroutineYield(AWAIT)
		deferred:next(continue, continue)
		coroutineYield(false)
	end
	local results = table.pack(deferred:result())
	if not results[1] then
		error(results[2], 2)
	end
	return table.unpack(results, 2, results.n)
end

-- Frames of the boot scripts and of C functions say nothing to a script's
-- author and are left out.
local function isScriptFrame(info)
	return info.what ~= "C" and not info.source:find("^@ostra:")
end

-- The thread to walk is the one the host names as its start; the host may
-- hand the records over either way round.
Ostra.SetStackTraceRoutine(function(startId, startThread, endId, endThread)
	local frames = {}
	local thread = startThread or endThread
	if thread then
		local level = 0
		while true do
			local info = getinfo(thread, level, "Sln")
			if not info then
				break
			end
			if isScriptFrame(info) then
				frames[#frames + 1] = {
					name = info.name or (info.what == "main" and "main chunk") or "?",
					file = info.short_src,
					sourcefile = "",
					line = info.currentline,
				}
			end
			level = level + 1
		end
	end
	return pack(frames)
end)
