-- Deferred values: a value that arrives later. A deferred is pending until
-- it is resolved with values or rejected with an error, once; callbacks
-- added with :next run when it settles (at once when it already has), and
-- :next returns a new deferred that settles with what the callback returns.
-- Script threads wait for one with Ostra.Await (scheduler.lua).
--
--   local answer = Ostra.Deferred()
--   Ostra.SetTimeout(100, function() answer:resolve(42) end)
--   Ostra.CreateThread(function() print(Ostra.Await(answer)) end)

local Deferred = {}
Deferred.__index = Deferred

local PENDING, RESOLVED, REJECTED = "pending", "resolved", "rejected"

local function newDeferred()
	return setmetatable({ state = PENDING, values = nil, callbacks = {} }, Deferred)
end

local function settle(deferred, state, values)
	if deferred.state ~= PENDING then
		return
	end
	deferred.state = state
	deferred.values = values
	local callbacks = deferred.callbacks
	deferred.callbacks = nil
	for _, callback in ipairs(callbacks) do
		callback()
	end
end

function Deferred:resolve(...)
	settle(self, RESOLVED, table.pack(...))
end

function Deferred:reject(err)
	settle(self, REJECTED, table.pack(err))
end

function Deferred:isPending()
	return self.state == PENDING
end

-- The settled values: true and the values, or false and the error.
function Deferred:result()
	assert(self.state ~= PENDING, "the deferred value has not settled")
	return self.state == RESOLVED, table.unpack(self.values, 1, self.values.n)
end

function Deferred:next(onResolved, onRejected)
	local chained = newDeferred()
	local function run()
		local handler = self.state == RESOLVED and onResolved or onRejected
		if not handler then
			settle(chained, self.state, self.values)
			return
		end
		local results = table.pack(pcall(handler, table.unpack(self.values, 1, self.values.n)))
		if results[1] then
			settle(chained, RESOLVED, table.pack(table.unpack(results, 2, results.n)))
		else
			settle(chained, REJECTED, table.pack(results[2]))
		end
	end
	if self.state == PENDING then
		self.callbacks[#self.callbacks + 1] = run
	else
		run()
	end
	return chained
end

Ostra.Deferred = newDeferred
