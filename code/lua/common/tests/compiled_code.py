"""What both dialects' bytecode checks share: a script's stripped dump from
an interpreter, and the loop that compares the dialect's dump of every
script with stock Lua's once each is read into comparable form by the
dialect's own reader of its format."""
import os
import subprocess
import sys

DUMPER = "io.stdout:write(string.dump(assert(loadfile(arg[1])), true))"


def dump(program, script):
    # the dumper is the program read from stdin; the script is its argument
    out = subprocess.run([program, "-", script], input=DUMPER.encode(), capture_output=True, check=True)
    return out.stdout


def first_difference(ours, theirs):
    at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), min(len(ours), len(theirs)))
    return f"first difference at byte {at}"


def compare(read_ours, read_theirs, describe=None):
    """bytecode.py <dialect interpreter> <stock lua> <script>...: each
    script's dump, read by 'read_ours' and 'read_theirs', must be equal;
    'describe' says where two unequal readings part. Returns the exit
    status."""
    dialect, stock, scripts = sys.argv[1], sys.argv[2], sys.argv[3:]
    failed = 0
    for script in scripts:
        ours, theirs = read_ours(dump(dialect, script)), read_theirs(dump(stock, script))
        if ours == theirs:
            print(f"same code: {os.path.basename(script)}")
        else:
            failed += 1
            print(f"DIFFERENT CODE: {script}" + (f" ({describe(ours, theirs)})" if describe else ""))
    print(f"{len(scripts) - failed} of {len(scripts)} scripts compile to the same code")
    return 1 if failed else 0
