#!/usr/bin/env python3
"""The monitor's tick interval while resource-root scans run.

Starts the real QuovanServer in monitor mode with a bench `monitor` resource
that measures the time between its ticks (GetGameTimer, milliseconds): first
for three seconds with nothing else to do (the peer), then from the moment
it starts SCANS scans of a generated folder of RESOURCES resources at once
until the last report arrives. Prints p50, p99 and the largest interval of
both, their p99 ratio, and the scans' wall time. Target: p99 while scanning
within 55 ms.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN_DIR, SUPPORT_DIR, SCANS, RESOURCES = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sys.path.insert(0, SUPPORT_DIR)
from harness import Server, make_server_folder  # noqa: E402

MANIFEST = ("ky_version 'cerulean'\ngame 'common'\nlua54 'yes'\n"
            "server_scripts { 'function_reference.lua', 'server.lua' }\n")

BENCH_MONITOR = r"""
local function summary(name, intervals, extra)
	table.sort(intervals)
	local function at(q)
		return intervals[math.max(1, math.ceil(#intervals * q))]
	end
	print(('bench %s ticks=%d p50=%d p99=%d max=%d%s'):format(name, #intervals, at(0.5), at(0.99),
		intervals[#intervals], extra or ''))
end

local SCANS, ROOT = @SCANS@, '@ROOT@'
Ostra.CreateThread(function()
	local last = GetGameTimer()
	local idle, scanning = {}, {}
	local phase, phaseStart, scansStarted, reports = 'idle', last, 0, 0
	while true do
		Ostra.Wait(0)
		local now = GetGameTimer()
		if phase == 'idle' then
			idle[#idle + 1] = now - last
			if now - phaseStart >= 3000 then
				phase, phaseStart = 'scanning', now
				for i = 1, SCANS do
					ScanResourceRoot(ROOT, FunctionReference(function(report)
						reports = reports + 1
					end))
				end
			end
		elseif phase == 'scanning' then
			scanning[#scanning + 1] = now - last
			if reports == SCANS then
				summary('idle', idle)
				summary('scanning', scanning, (' wall=%d'):format(now - phaseStart))
				phase = 'done'
			end
		end
		last = now
	end
end)
"""


def main():
    scratch = tempfile.mkdtemp(prefix="quovan-monitor-bench-")
    try:
        binary = make_server_folder(BIN_DIR, scratch, {})
        ostra = os.path.join(os.path.dirname(binary), "ostra")
        source = os.path.realpath(ostra)
        os.unlink(ostra)
        shutil.copytree(source, ostra)
        root = os.path.join(scratch, "resources")
        for i in range(RESOURCES):
            folder = os.path.join(root, "[group%02d]" % (i % 20), "res%04d" % i)
            os.makedirs(folder)
            with open(os.path.join(folder, "kymanifest.lua"), "w") as f:
                f.write("ky_version 'cerulean'\ngame 'common'\nauthor 'bench'\nversion '1.%d'\n" % i)
        monitor = os.path.join(ostra, "system_resources", "monitor")
        # The shipped helper stays; the manifest and script are the bench's.
        with open(os.path.join(monitor, "kymanifest.lua"), "w") as f:
            f.write(MANIFEST)
        with open(os.path.join(monitor, "server.lua"), "w") as f:
            f.write(BENCH_MONITOR.replace("@SCANS@", str(SCANS)).replace("@ROOT@", root))

        server = Server(binary, [], scratch)
        try:
            if not server.wait_for_output("bench scanning", timeout=300):
                print(server.output[-4000:])
                return 1
            server.process.send_signal(signal.SIGTERM)
            server.finish()
        finally:
            server.kill()

        results = {m.group(1): m for m in re.finditer(
            r"bench (\w+) ticks=(\d+) p50=(\d+) p99=(\d+) max=(\d+)(?: wall=(\d+))?", server.output)}
        idle, scanning = results["idle"], results["scanning"]
        print("%d scans of %d resources at once, tick intervals in ms" % (SCANS, RESOURCES))
        print("%-22s %6s %5s %5s %5s" % ("", "ticks", "p50", "p99", "max"))
        for name, m in (("idle monitor (peer)", idle), ("while scanning", scanning)):
            print("%-22s %6s %5s %5s %5s" % (name, m.group(2), m.group(3), m.group(4), m.group(5)))
        ratio = int(scanning.group(4)) / max(1, int(idle.group(4)))
        print("p99 scanning / idle: %.2f; scans' wall time %s ms" % (ratio, scanning.group(6)))
        met = int(scanning.group(4)) <= 55
        print("target p99 while scanning <= 55 ms: %s" % ("met" if met else "NOT met"))
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
