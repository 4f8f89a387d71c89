#!/usr/bin/env python3
"""Writes docs/settings.md from the server's own registrations, or checks it.

    tools/settings_reference.py BIN_DIR [DOC]          # (re)writes DOC
    tools/settings_reference.py --check BIN_DIR [DOC]  # fails when DOC lacks one

DOC is docs/settings.md by default. The tool starts BIN_DIR/QuovanServer in
a scratch folder, asks its console for `cmdlist`, `help NAME` for every name
and `list_aces`, and writes one table of settings (type, default, flags),
one of commands (argument counts) and one of the default access entries.
The meaning column is written by hand in DOC; a rewrite keeps what it finds
there for each name and leaves new names to be described. The server builds
DOC into itself: `help NAME` ends with the name's meaning from it. Sections
of DOC with other titles (the monitor mode's settings, which the main mode
does not register) are written by hand too, and a rewrite keeps them after
its own.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

ANSI = re.compile(r"\x1b\[[0-9;]*m")
LINE = re.compile(r"^\[\s*([^\]]+)\] (.*)$")
TO_DESCRIBE = "(to be described)"
DOC_HEADER = """# Settings, commands and access entries

Every setting and console command a server in the main mode registers,
written from the server's own registrations by `tools/settings_reference.py`
(run `/usr/bin/python3 tools/settings_reference.py build/bin` after adding
one, then describe it here; the end-to-end test `SettingsReference` fails
while a registration is missing). `help NAME` at the console describes one,
`cmdlist` lists them all with the current values.

Flags: Archive (saved to `saved-settings.cfg` by `seta`), ServerInfo (shown to
server browsers; set by `sets`), Replicated (sent to clients; `setr`),
ReadOnly (set only on the command line or in the first pass of the
configuration), ScriptRestricted (scripts may not change it).
"""


def run_console(binary, commands, timeout=60):
    """The console lines (channel, text) the server printed for the commands."""
    with tempfile.TemporaryDirectory(prefix="quovan-settings-") as folder:
        with open(os.path.join(folder, "server.cfg"), "w") as f:
            f.write("")
        # Without a display, so that every machine sees the same set (the
        # console window's `svgui` exists only with one).
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["NO_COLOR"] = "1"
        script = "".join(command + "\n" for command in commands) + "quit\n"
        done = subprocess.run([binary, "+exec", "server.cfg"], cwd=folder, input=script.encode(), env=env,
                              capture_output=True, timeout=timeout)
    lines = []
    for raw in ANSI.sub("", done.stdout.decode(errors="replace")).splitlines():
        match = LINE.match(raw)
        if match:
            lines.append((match.group(1), match.group(2)))
    return lines


def collect(bin_dir):
    binary = os.path.join(os.path.abspath(bin_dir), "QuovanServer")
    names = [text.split(" = ")[0] for channel, text in run_console(binary, ["cmdlist"]) if channel == "CmdSystem"]
    lines = run_console(binary, ["help " + name for name in names] + ["list_aces"])

    settings, commands, aces = {}, {}, []
    pending = None
    for channel, text in lines:
        if channel == "security":
            aces.append(text)
            continue
        if channel != "cmd":
            continue
        described = re.match(r'^ "(.+)" is "(.*)"$', text)
        if described:
            pending = {"name": described.group(1)}
            continue
        default = re.match(r'^ default: "(.*)" - flags\( (.*)\)$', text)
        if default and pending:
            pending["default"] = default.group(1)
            pending["flags"] = default.group(2).strip()
            continue
        kind = re.match(r"^ type: (.+)$", text)
        if kind and pending and "default" in pending:
            pending["type"] = kind.group(1)
            settings[pending["name"].lower()] = pending
            pending = None
            continue
        command = re.match(r"^(\S+): a console command taking (.+)\.$", text)
        if command:
            commands[command.group(1).lower()] = {"name": command.group(1), "arguments": command.group(2)}
    missing = [name for name in names if name.lower() not in settings and name.lower() not in commands]
    if missing:
        raise RuntimeError("the server described no setting or command for: " + ", ".join(missing))
    return settings, commands, aces


def row_cells(line):
    """The cells of a table row, split at the bars that are not escaped, unescaped."""
    return [cell.strip().replace("\\|", "|") for cell in re.split(r"(?<!\\)\|", line.strip().strip("|"))]


GENERATED_SECTIONS = ("## Settings", "## Commands", "## Default access entries")


def row_meaning(cells, columns):
    """The meaning, the last of a table's `columns` columns. A bar written
    into it without its backslash splits it, so every cell from the meaning's
    column on is joined again rather than the last one taken."""
    return "|".join(cells[columns - 1:])


def read_meanings(path):
    """The meaning column of every table row of the generated sections of an
    existing DOC, by name."""
    meanings = {}
    if not os.path.exists(path):
        return meanings
    generated, columns = True, 0
    with open(path) as f:
        for line in f:
            if line.startswith("## "):
                generated = line.rstrip() in GENERATED_SECTIONS
            cells = row_cells(line)
            if line.startswith("| `"):
                if generated and columns >= 2 and len(cells) >= columns:
                    meanings[cells[0].strip("`").lower()] = row_meaning(cells, columns)
            elif line.startswith("|") and not line.startswith("|-"):
                columns = len(cells)
    return meanings


def read_hand_written_sections(path):
    """The sections of an existing DOC that the tool does not write, as text."""
    if not os.path.exists(path):
        return ""
    kept, keeping = [], False
    with open(path) as f:
        for line in f:
            if line.startswith("## "):
                keeping = line.rstrip() not in GENERATED_SECTIONS
            if keeping:
                kept.append(line)
    return "".join(kept)


def cell(text):
    return text.replace("|", "\\|") if text else ""


def render(settings, commands, aces, meanings, hand_written=""):
    out = [DOC_HEADER, "## Settings\n", "| name | type | default | flags | meaning |", "|---|---|---|---|---|"]
    for key in sorted(settings):
        row = settings[key]
        default = "`%s`" % cell(row["default"]) if row["default"] else "(empty)"
        out.append("| `%s` | %s | %s | %s | %s |" % (row["name"], row["type"], default, row["flags"] or "-",
                                                    cell(meanings.get(key, TO_DESCRIBE))))
    out += ["", "## Commands\n", "| name | arguments | meaning |", "|---|---|---|"]
    for key in sorted(commands):
        row = commands[key]
        out.append("| `%s` | %s | %s |" % (row["name"], row["arguments"], cell(meanings.get(key, TO_DESCRIBE))))
    out += ["", "## Default access entries\n",
            "What the server allows before any `add_ace` runs. `system.console` is the operator's console (and rcon,",
            "which acts as it); `builtin.everyone` is anybody, players included.\n",
            "| entry | meaning |", "|---|---|"]
    for ace in aces:
        out.append("| `%s` | %s |" % (ace, cell(meanings.get(ace.lower(), TO_DESCRIBE))))
    text = "\n".join(out) + "\n"
    return text + ("\n" + hand_written if hand_written else "")


def documented_names(path):
    with open(path) as f:
        return {line.split("|")[1].strip().strip("`").lower() for line in f if line.startswith("| `")}


def split_rows(path):
    """The rows of DOC holding more cells than their table's header: a bar in
    a meaning without its backslash, which cuts the row in two."""
    split, columns = [], 0
    with open(path) as f:
        for number, line in enumerate(f, 1):
            cells = row_cells(line)
            if line.startswith("| `"):
                if columns and len(cells) > columns:
                    split.append("line %d (%s)" % (number, cells[0]))
            elif line.startswith("|") and not line.startswith("|-"):
                columns = len(cells)
    return split


def main(argv):
    check = "--check" in argv
    args = [arg for arg in argv if arg != "--check"]
    if not args:
        print(__doc__)
        return 2
    bin_dir = args[0]
    doc = args[1] if len(args) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs",
                                                     "settings.md")
    settings, commands, aces = collect(bin_dir)
    if check:
        names = documented_names(doc) if os.path.exists(doc) else set()
        wanted = [row["name"] for row in settings.values()] + [row["name"] for row in commands.values()] + aces
        missing = sorted(name for name in wanted if name.lower() not in names)
        if missing:
            print("docs/settings.md lacks %d registration(s): %s\nRegenerate it with "
                  "`/usr/bin/python3 tools/settings_reference.py build/bin` and describe the new rows."
                  % (len(missing), ", ".join(missing)))
            return 1
        split = split_rows(doc)
        if split:
            print("docs/settings.md has a bar without its backslash in %s: write it as \\| so the row stays whole."
                  % ", ".join(split))
            return 1
        print("docs/settings.md lists all %d registrations." % len(wanted))
        return 0
    text = render(settings, commands, aces, read_meanings(doc), read_hand_written_sections(doc))
    with open(doc, "w") as f:
        f.write(text)
    print("wrote %s: %d settings, %d commands, %d access entries" % (doc, len(settings), len(commands), len(aces)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
