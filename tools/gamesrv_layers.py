#!/usr/bin/env python3
"""Checks that gamesrv's folders keep to their layers.

The order of the layers, lowest first, is the numbered list under "## Layers"
in gamesrv's README. A file in a folder may include headers of its own folder
and of the folders below it, always by folder ("clients/Client.h"), never by
bare name, so that a wrong-way include shows in the line itself. Prints each
breach and exits with 1 when there is one.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
LAYER_ROW = re.compile(r'^\d+\.\s+`([a-z0-9_]+)`', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.inl')


def read_layers(readme):
    with open(readme, encoding='utf-8') as handle:
        text = handle.read()
    section = text.split('\n## Layers\n', 1)
    if len(section) != 2:
        return None
    body = section[1].split('\n## ', 1)[0]
    return LAYER_ROW.findall(body)


def component_files(component):
    """(folder, path relative to the component) of each source file in src/ and include/."""
    for base in ('src', 'include'):
        top = os.path.join(component, base)
        for directory, _, names in os.walk(top):
            relative = os.path.relpath(directory, top)
            if relative == '.':
                continue
            folder = relative.split(os.sep)[0]
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield folder, os.path.relpath(os.path.join(directory, name), component)


def check(component):
    readme = os.path.join(component, 'README.md')
    layers = read_layers(readme) if os.path.exists(readme) else None
    if not layers:
        return ['%s: no "## Layers" list to check against' % readme]
    rank = {folder: index for index, folder in enumerate(layers)}
    files = list(component_files(component))
    headers = {os.path.basename(path) for _, path in files if path.endswith(('.h', '.hpp'))}

    breaches = []
    for folder in sorted({folder for folder, _ in files} - set(rank)):
        breaches.append('%s: a folder that is in no layer of the README' % folder)
    edges = set()
    for folder, path in files:
        if folder not in rank:
            continue
        with open(os.path.join(component, path), encoding='utf-8', errors='replace') as handle:
            text = handle.read()
        for included in INCLUDE.findall(text):
            if '/' not in included:
                if included in headers:
                    breaches.append('%s: includes "%s" by bare name; include it by its folder' % (path, included))
                continue
            target = included.split('/', 1)[0]
            # Other components' headers may share a folder name ("console/Console.h").
            if target == folder or target not in rank or not any(
                    os.path.exists(os.path.join(component, base, included)) for base in ('src', 'include')):
                continue
            edges.add((folder, target))
            if rank[target] > rank[folder]:
                breaches.append('%s: includes "%s", but %s lies below %s' % (path, included, folder, target))
    for folder, target in sorted(edges):
        if folder < target and (target, folder) in edges:
            breaches.append('%s and %s include each other' % (folder, target))
    return breaches


def main(argv):
    component = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'code', 'components', 'gamesrv')
    breaches = check(component)
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
