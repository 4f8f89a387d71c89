-- Scans the resources folder of the working folder once at start and prints
-- what the scan found.

-- The native takes the callback as a function reference text: msgpack
-- packs a function as extension 10 whose payload is that text.
local function functionReference(fn)
	local packed = msgpack.pack(fn)
	local first = packed:byte(1)
	if first == 0xC7 then
		return packed:sub(4, 3 + packed:byte(2))
	end
	local fixed = { [0xD4] = 1, [0xD5] = 2, [0xD6] = 4, [0xD7] = 8, [0xD8] = 16 }
	return packed:sub(3, 2 + fixed[first])
end

local function count(map)
	local n = 0
	for _ in pairs(map) do
		n = n + 1
	end
	return n
end

ScanResourceRoot('resources', functionReference(function(report)
	print(('Resource scan: %d resources found, %d messages.'):format(count(report.resources), #report.messages))
	for _, message in ipairs(report.messages) do
		print(('  %s: %s'):format(message.type, message.message))
	end
end))
