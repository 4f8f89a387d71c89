-- Scans the resources folder of the working folder once at start and prints
-- what the scan found.

local function count(map)
	local n = 0
	for _ in pairs(map) do
		n = n + 1
	end
	return n
end

ScanResourceRoot('resources', FunctionReference(function(report)
	print(('Resource scan: %d resources found, %d messages.'):format(count(report.resources), #report.messages))
	for _, message in ipairs(report.messages) do
		print(('  %s: %s'):format(message.type, message.message))
	end
end))
