"""Shared paths of the Python module's tests.

ctest runs them from the source tree with PYTHONPATH pointing at the built
package and TARNEDA_PROGRAM at the built program; run by hand:

    PYTHONPATH=build/python TARNEDA_PROGRAM=build/tarneda /usr/bin/python3 -m pytest tests/python
"""

import os
import pathlib
import shlex
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def example_commands():
    """(name, arguments) of every row of examples/commands.txt."""
    rows = []
    for line in (EXAMPLES / "commands.txt").read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        name, _, arguments = line.partition(":")
        rows.append((name.strip(), shlex.split(arguments)))
    return rows


@pytest.fixture(autouse=True)
def _run_from_the_source_root(monkeypatch):
    # Example arguments name files relative to the repository root.
    monkeypatch.chdir(ROOT)


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("TARNEDA_PROGRAM", str(ROOT / "build" / "tarneda"))
    if not os.access(path, os.X_OK):
        pytest.skip(f"no tarneda program at {path}")
    return path


def run_program(program, arguments):
    """(status, stdout, stderr) of the program run as a child process, named
    "tarneda" in its argv[0] as tarnlib.run names it."""
    done = subprocess.run(["tarneda", *arguments], executable=program, cwd=ROOT,
                          capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=300)
    return (done.returncode, done.stdout.decode("utf-8", "surrogateescape"),
            done.stderr.decode("utf-8", "surrogateescape"))
