#!/usr/bin/env python3
"""Times the Lua benchmarks.

    run.py <qlua54> <pristine lua 5.4.4> <stock lua5.4> [repeats] [--instructions]
    run.py --dialect=53 <qlua53> <pristine lua 5.3.6> <stock lua5.3> [repeats]

(build/bench/lua54_dialect and lua53_dialect call it with the built
interpreters.)

Each plain script and the coroutine script run with the dialect, with
pristine Lua 5.4.4 (the same Debian source and the same compiler flags,
without the project's patches, compiled as C++ like the dialect) and with
Debian's stock lua5.4 binary (compiled as C), alternating. The plain scripts
and the generator run pinned to one processor (BENCH_CORE, by default the
highest one this process may use: pick one nobody else is pinned to) and
their median user CPU time counts; the coroutine script's best CPU time
counts. The dialect's targets are ratios against stock lua5.4: each plain
script within 1.10x, the mixed plain code (the plain scripts named mixed_*,
ordinary script-like code, their user CPU added up) within 1.10x, the
coroutine script within 1.5x, and the generator within 1.05x, as for the 5.3
dialect against stock lua5.3.
For the 5.3 dialect the targets are against pristine Lua 5.3.6: the
geometric mean of the plain scripts' ratios within 1.10x and no script
beyond 1.30x. The vector scripts run with the dialect only and report the
time per operation given in their first line (the 5.3 dialect has no
matrices, so it skips the mat scripts). With --instructions the plain scripts
are also counted under valgrind (instructions executed, immune to machine
noise but blind to cache effects).
"""
import math
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def bench_core():
    """The processor pinned runs use: BENCH_CORE, else the highest one this
    process may use."""
    return int(os.environ.get("BENCH_CORE", max(os.sched_getaffinity(0))))


def cpu_time(program, script, core=None):
    """CPU seconds of one run: user plus system, steadier than wall time on
    a machine shared with other work. With 'core' the run may use only that
    processor and only its user time counts, as the targets of pinned runs
    are stated."""
    command = [program, script] if core is None else ["taskset", "-c", str(core), program, script]
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"{program} {script} failed with status {proc.returncode}")
    return usage.ru_utime if core is not None else usage.ru_utime + usage.ru_stime


def best_time(program, script, repeats):
    return min(cpu_time(program, script) for _ in range(repeats))


def instructions(program, script):
    out = subprocess.run(
        ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null",
         program, script], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return int(re.search(r"I\s+refs:\s+([\d,]+)", out).group(1).replace(",", ""))


def compare(title, folder, peers, repeats, target, against=-1, mean_target=None, core=None,
            mixed_target=None):
    """Times every script of 'folder' with each of 'peers' (the dialect
    first, stock Lua last) and says whether every script's ratio against
    peer 'against' (stock Lua by default) meets 'target', and, with
    'mean_target', whether their geometric mean meets that. With 'core',
    every run is pinned to that processor and a peer's median counts
    instead of its best time. With 'mixed_target', the scripts named
    mixed_* are also taken as one workload: the ratio of their added times
    must meet it."""
    names = [name for name, _ in peers]
    against_name = names[against]
    logs = []
    mixed = [0.0 for _ in peers]
    print(f"{title:<16}" + "".join(f"{name + ' s':>12}" for name in names)
          + "".join(f"{'/' + name:>12}" for name in names[1:]))
    met = True
    for script_name in sorted(os.listdir(os.path.join(HERE, folder))):
        script = os.path.join(HERE, folder, script_name)
        times = [[] for _ in peers]
        for _ in range(repeats):  # alternate to spread machine noise evenly
            for i, (_, program) in enumerate(peers):
                times[i].append(cpu_time(program, script, core))
        best = [sorted(t)[len(t) // 2] if core is not None else min(t) for t in times]
        ratios = [best[0] / t for t in best[1:]]
        ratio = best[0] / best[against]
        logs.append(math.log(ratio))
        met = met and ratio <= target
        if script_name.startswith("mixed_"):
            mixed = [m + t for m, t in zip(mixed, best)]
        print(f"{script_name[:-4]:<16}" + "".join(f"{t:>12.3f}" for t in best)
              + "".join(f"{r:>12.3f}" for r in ratios))
    if mixed_target is not None and mixed[0] > 0:
        print(f"{'mixed (sum)':<16}" + "".join(f"{t:>12.3f}" for t in mixed)
              + "".join(f"{mixed[0] / t:>12.3f}" for t in mixed[1:]))
    pinned = f", pinned to processor {core}, median user CPU" if core is not None else ""
    print(f"target: {names[0]} within {target:.2f}x of {against_name} per script{pinned}: "
          f"{'met' if met else 'MISSED'}")
    if mixed_target is not None and mixed[0] > 0:
        ratio = mixed[0] / mixed[against]
        print(f"target: mixed plain code {ratio:.3f} within {mixed_target:.2f}x of {against_name}: "
              f"{'met' if ratio <= mixed_target else 'MISSED'}")
    if mean_target is not None:
        mean = math.exp(sum(logs) / len(logs))
        print(f"target: geometric mean {mean:.3f} within {mean_target:.2f}x of {against_name}: "
              f"{'met' if mean <= mean_target else 'MISSED'}")
    print()


def main():
    args = [a for a in sys.argv[1:] if a not in ("--instructions", "--dialect=53")]
    count = "--instructions" in sys.argv
    legacy = "--dialect=53" in sys.argv
    dialect = "qlua53" if legacy else "qlua54"
    peers = [(dialect, args[0]), ("pristine", args[1]), ("stock", args[2])]
    repeats = int(args[3]) if len(args) > 3 else 5
    core = bench_core()
    if legacy:
        compare("plain script", "plain", peers, repeats, 1.30, against=1, mean_target=1.10, core=core)
        compare("coroutine", "coroutine", peers, repeats, 1.30, against=1)
    else:
        compare("plain script", "plain", peers, repeats, 1.10, core=core, mixed_target=1.10)
        compare("coroutine", "coroutine", peers, repeats, 1.5)
    # A generator's yields leave a plain library function: against stock
    # Lua (pristine Lua compiled as C++ raises every yield as an
    # exception), pinned to one processor.
    compare("generator", "generator", peers, repeats, 1.05, core=core)
    if count:
        names = [name for name, _ in peers]
        print(f"{'script':<16}" + "".join(f"{name + ' Ginstr':>16}" for name in names)
              + "".join(f"{'/' + name:>12}" for name in names[1:]))
        for name in sorted(os.listdir(os.path.join(HERE, "plain"))):
            script = os.path.join(HERE, "plain", name)
            counts = [instructions(program, script) for _, program in peers]
            print(f"{name[:-4]:<16}" + "".join(f"{c / 1e9:>16.3f}" for c in counts)
                  + "".join(f"{counts[0] / c:>12.3f}" for c in counts[1:]))
        print()
    print(f"{'vector script':<16}{dialect + ' s':>12}{'ns/op':>10}")
    for name in sorted(os.listdir(os.path.join(HERE, "vector"))):
        if legacy and name.startswith("mat"):
            continue
        script = os.path.join(HERE, "vector", name)
        with open(script) as f:
            ops = int(re.search(r"operations: (\d+)", f.readline()).group(1))
        t = best_time(peers[0][1], script, repeats)
        print(f"{name[:-4]:<16}{t:>12.3f}{t / ops * 1e9:>10.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
