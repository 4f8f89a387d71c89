"""The frame of the rdr3 end-to-end tests: a QuovanServer in legacy Tandem
mode serving one game (rdr3 unless a test says otherwise), with one Lua
resource, and a server folder whose description of the natives clients run
a test class may replace or remove. Run with /usr/bin/python3."""

import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stategta5"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from tandem_case import TandemCase  # noqa: E402
from harness import own_system_folder  # noqa: E402


class Rdr3Case(TandemCase):
    def start_game(self, game="rdr3", extra_args=()):
        self.start("legacy", extra_args=("+set", "gamename", game, *extra_args))

    @classmethod
    def description(cls):
        """The server folder's own description file."""
        return os.path.join(own_system_folder(cls.binary), "scripting", "rpc_natives.json")

    @classmethod
    def use_description(cls, fixture):
        """Replaces the shipped description by the fixture; None leaves the server without one. Called from
        setUpClass, after the server folder is made."""
        description = cls.description()
        os.unlink(description)
        if fixture is not None:
            shutil.copyfile(fixture, description)
