"""A host program's locale does not change what tarnlib reads or reports.

The interpreter is switched to de_DE.UTF-8, whose decimal separator is a
comma; every reader and option value must still read "1.5" as one and a
half. The locale is compiled with localedef into a temporary folder that
LOCPATH names, so no root and no installed locale are needed, only Debian's
locales data (scripts/install-deps)."""

import contextlib
import locale
import os
import subprocess

import numpy as np
import pytest

import tarnlib
from conftest import example_commands

COMMA_LOCALE = "de_DE.UTF-8"


@pytest.fixture(scope="module")
def comma_locale_path(tmp_path_factory):
    folder = tmp_path_factory.mktemp("locale")
    target = folder / COMMA_LOCALE
    done = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(target)],
                          capture_output=True, check=False)
    # localedef may exit with 1 after warnings; the numeric category is what counts.
    assert (target / "LC_NUMERIC").is_file(), (
        f"localedef could not build {COMMA_LOCALE} (status {done.returncode}): "
        f"{done.stderr.decode(errors='replace')}")
    return folder


@contextlib.contextmanager
def comma_locale(folder):
    """The whole process in de_DE.UTF-8, then back as it was."""
    previous = locale.setlocale(locale.LC_ALL)
    saved_path = os.environ.get("LOCPATH")
    # glibc reads LOCPATH at each setlocale call.
    os.environ["LOCPATH"] = str(folder)
    try:
        locale.setlocale(locale.LC_ALL, COMMA_LOCALE)
        assert locale.localeconv()["decimal_point"] == ","
        yield
    finally:
        locale.setlocale(locale.LC_ALL, previous)
        if saved_path is None:
            del os.environ["LOCPATH"]
        else:
            os.environ["LOCPATH"] = saved_path


def energies():
    """Fragment-pair and atom energies of XYZ, GJF, CHG and extended XYZ input."""
    out = {}
    for path in ["examples/water_dimer.xyz", "examples/methanol_water.gjf",
                 "examples/methanol_water.chg", "examples/water_hexamer.extxyz"]:
        result = tarnlib.calculate(tarnlib.load(path))
        out[path] = (result.fragment_pairs.copy(), result.atom_contributions.copy())
    return out


def reports():
    """Every example command line, and option values with a point and with a
    comma, run in this process."""
    commands = dict(example_commands())
    commands["bond scale with a point"] = ["examples/water_dimer.xyz", "--bond-scale", "1.5"]
    commands["bond scale with a comma"] = ["examples/water_dimer.xyz", "--bond-scale", "1,5"]
    return {name: tarnlib.run(arguments) for name, arguments in commands.items()}


def test_energies_and_reports_do_not_follow_the_locale(comma_locale_path):
    previous = locale.setlocale(locale.LC_ALL)
    before_energies, before_reports = energies(), reports()
    with comma_locale(comma_locale_path):
        during_energies, during_reports = energies(), reports()
    assert locale.setlocale(locale.LC_ALL) == previous
    for path, (pairs, atoms) in before_energies.items():
        np.testing.assert_array_equal(during_energies[path][0], pairs, err_msg=path)
        np.testing.assert_array_equal(during_energies[path][1], atoms, err_msg=path)
    for name, run in before_reports.items():
        assert during_reports[name] == run, name
    assert before_reports["bond scale with a point"].status == 0
    assert before_reports["bond scale with a comma"].status != 0
