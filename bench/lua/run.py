#!/usr/bin/env python3
"""Times the Lua benchmarks.

    run.py <qlua54> <pristine lua 5.4.4> [repeats] [--instructions]

(build/bench/lua54_dialect calls it with the built interpreters.)

Each plain script runs with the dialect and with pristine Lua 5.4.4 (the
same Debian source and the same compiler flags, without the project's
patches), alternating, and the best CPU time of the repeats counts. The vector
scripts run with the dialect only and report the time per operation given
in their first line. With --instructions the plain scripts are also
counted under valgrind (instructions executed, immune to machine noise but
blind to cache effects).
"""
import math
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def cpu_time(program, script):
    """User plus system CPU seconds of one run: steadier than wall time on
    a machine shared with other work."""
    proc = subprocess.Popen([program, script], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"{program} {script} failed with status {proc.returncode}")
    return usage.ru_utime + usage.ru_stime


def best_time(program, script, repeats):
    return min(cpu_time(program, script) for _ in range(repeats))


def instructions(program, script):
    out = subprocess.run(
        ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null",
         program, script], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return int(re.search(r"I\s+refs:\s+([\d,]+)", out).group(1).replace(",", ""))


def main():
    args = [a for a in sys.argv[1:] if a != "--instructions"]
    count = "--instructions" in sys.argv
    dialect, pristine = args[0], args[1]
    repeats = int(args[2]) if len(args) > 2 else 5
    plain = sorted(os.listdir(os.path.join(HERE, "plain")))
    print(f"{'script':<16}{'pristine s':>12}{'qlua54 s':>12}{'ratio':>8}")
    ratios = []
    for name in plain:
        script = os.path.join(HERE, "plain", name)
        ours = theirs = math.inf
        for _ in range(repeats):  # alternate to spread machine noise evenly
            theirs = min(theirs, best_time(pristine, script, 1))
            ours = min(ours, best_time(dialect, script, 1))
        ratios.append(ours / theirs)
        print(f"{name[:-4]:<16}{theirs:>12.3f}{ours:>12.3f}{ours / theirs:>8.3f}")
    geomean = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
    print(f"{'geometric mean':<40}{geomean:>8.3f}   worst {max(ratios):.3f}")
    if count:
        print()
        print(f"{'script':<16}{'pristine Ginstr':>16}{'qlua54 Ginstr':>16}{'ratio':>8}")
        iratios = []
        for name in plain:
            script = os.path.join(HERE, "plain", name)
            theirs, ours = instructions(pristine, script), instructions(dialect, script)
            iratios.append(ours / theirs)
            print(f"{name[:-4]:<16}{theirs / 1e9:>16.3f}{ours / 1e9:>16.3f}{ours / theirs:>8.3f}")
        geomean = math.exp(sum(math.log(r) for r in iratios) / len(iratios))
        print(f"{'geometric mean':<48}{geomean:>8.3f}   worst {max(iratios):.3f}")
    print()
    print(f"{'vector script':<16}{'qlua54 s':>12}{'ns/op':>10}")
    for name in sorted(os.listdir(os.path.join(HERE, "vector"))):
        script = os.path.join(HERE, "vector", name)
        with open(script) as f:
            ops = int(re.search(r"operations: (\d+)", f.readline()).group(1))
        t = best_time(dialect, script, repeats)
        print(f"{name[:-4]:<16}{t:>12.3f}{t / ops * 1e9:>10.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
