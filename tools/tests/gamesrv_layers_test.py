#!/usr/bin/env python3
"""The layering check: gamesrv as it is passes, and each kind of breach in a
small made-up component is named."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import gamesrv_layers  # noqa: E402

GAMESRV = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'code', 'components', 'gamesrv')

README = '# made up\n\n## Layers\n\n1. `core` lowest\n2. `clients`\n3. `queries` highest\n\n## Other\n\n1. `files`\n'


def make_component(root, files):
    with open(os.path.join(root, 'README.md'), 'w', encoding='utf-8') as handle:
        handle.write(files.pop('README.md', README))
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), 'w', encoding='utf-8') as handle:
            handle.write(text)


class GamesrvLayers(unittest.TestCase):
    def test_gamesrv_keeps_its_layers(self):
        self.assertEqual(gamesrv_layers.check(GAMESRV), [])

    def test_each_breach_is_named(self):
        base = {
            'include/core/Server.h': '#pragma once\n',
            'include/clients/Client.h': '#pragma once\n#include "core/Server.h"\n',
            'src/queries/Info.cpp': '#include "clients/Client.h"\n#include "core/Server.h"\n#include <vector>\n',
            # Another component's header under a folder name of this one's.
            'src/core/Print.cpp': '#include "queries/Console.h"\n',
        }
        cases = [
            ('a layer below includes one above', {'src/core/Loop.cpp': '#include "clients/Client.h"\n'},
             ['src/core/Loop.cpp: includes "clients/Client.h", but core lies below clients',
              'clients and core include each other']),
            ('a header of another folder by bare name', {'src/queries/Status.cpp': '#include "Client.h"\n'},
             ['src/queries/Status.cpp: includes "Client.h" by bare name; include it by its folder']),
            ('a header of its own folder by bare name', {'src/clients/Drops.cpp': '#include "Client.h"\n'},
             ['src/clients/Drops.cpp: includes "Client.h" by bare name; include it by its folder']),
            ('a folder in no layer', {'src/files/Files.cpp': '#include "core/Server.h"\n'},
             ['files: a folder that is in no layer of the README']),
            ('no list of layers', {'README.md': '# made up\n'}, None),
        ]
        for name, extra, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_component(root, {**base, **extra})
                breaches = gamesrv_layers.check(root)
                if expected is None:
                    self.assertEqual(len(breaches), 1)
                    self.assertIn('no "## Layers" list', breaches[0])
                else:
                    self.assertEqual(breaches, expected)

    def test_the_command_fails_on_a_breach(self):
        with tempfile.TemporaryDirectory() as root:
            make_component(root, {'src/core/Loop.cpp': '#include "queries/Info.h"\n',
                                  'include/queries/Info.h': '#pragma once\n'})
            self.assertEqual(gamesrv_layers.main(['gamesrv_layers.py', root]), 1)
            os.remove(os.path.join(root, 'src/core/Loop.cpp'))
            self.assertEqual(gamesrv_layers.main(['gamesrv_layers.py', root]), 0)


if __name__ == '__main__':
    unittest.main()
