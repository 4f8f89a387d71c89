-- Resource-root scans for the JavaScript side: ScanResourceRoot calls back a
-- function reference text, which a Lua function gives (function_reference.lua).
-- The callback comes on the scan's own thread; the report waits here until
-- the resource's next tick hands it to JavaScript as an event.

local finished = {}

AddEventHandler('monitor:scanResourceRoot', function(id, folder)
	ScanResourceRoot(folder, FunctionReference(function(report)
		finished[#finished + 1] = { id = id, report = report }
	end))
end)

Ostra.CreateThread(function()
	while true do
		Ostra.Wait(100)
		local ready = finished
		finished = {}
		for _, scan in ipairs(ready) do
			TriggerEvent('monitor:resourceRootScanned', scan.id, scan.report)
		end
	end
end)
