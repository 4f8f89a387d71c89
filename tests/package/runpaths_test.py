#!/usr/bin/env python3
"""Every binary of a build tree finds its libraries relative to itself.

Each ELF file under the tree (the program and its components, the tests,
benchmarks, fuzz targets and their helpers) may carry a RUNPATH (or an
old-style RPATH) only of entries that start at $ORIGIN, so no binary names
the folder it was built in; and every library the program's own folder
needs is found there or on the system.

    runpaths_test.py BUILD_DIR
"""

import os
import subprocess
import sys
import unittest

BUILD_DIR = os.path.abspath(sys.argv[1])
# What CMake and the compilers leave of their own probes, the package's
# staging, and the scratch folders tests running beside this one make and
# remove (copies of bin/, named quovan-... or tmp...).
SKIPPED = ("CMakeFiles", "_deps", "deb")
SCRATCH_PREFIXES = ("quovan-", "tmp")


def elf_files(root, build_tree=False):
    """The ELF files below root; in a build tree its own, without the
    probes and other tests' scratch folders."""
    for folder, folders, files in os.walk(root):
        if build_tree:
            folders[:] = [name for name in folders if name not in SKIPPED and not name.startswith(SCRATCH_PREFIXES)]
        for name in files:
            path = os.path.join(folder, name)
            try:
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path
            except FileNotFoundError:
                continue


def search_paths(path):
    """The RUNPATH and RPATH entries of an ELF file."""
    done = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True, check=True)
    entries = []
    for line in done.stdout.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            entries += line.split("[", 1)[1].rstrip("]").split(":")
    return entries


class RunpathTest(unittest.TestCase):
    def test_every_search_path_starts_at_the_binary_itself(self):
        files = list(elf_files(BUILD_DIR, build_tree=True))
        self.assertTrue(any(path.endswith("/bin/QuovanServer") for path in files), BUILD_DIR)
        absolute = {}
        for path in files:
            outside = [entry for entry in search_paths(path) if not entry.startswith("$ORIGIN")]
            if outside:
                absolute[os.path.relpath(path, BUILD_DIR)] = outside
        self.assertEqual(absolute, {})

    def test_the_program_folder_finds_every_library_it_needs(self):
        bin_dir = os.path.join(BUILD_DIR, "bin")
        missing = {}
        for path in elf_files(bin_dir, build_tree=True):
            done = subprocess.run(["ldd", path], capture_output=True, text=True)
            lost = [line.split()[0] for line in done.stdout.splitlines() if "not found" in line]
            if lost:
                missing[os.path.relpath(path, bin_dir)] = lost
        self.assertEqual(missing, {})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
