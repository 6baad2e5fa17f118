"""Broken inputs through the module in-process: each either loads or raises
tarnlib.Error, as the program would exit with a message; none takes the
interpreter down."""

import os
import random

import pytest

import tarnlib
from conftest import EXAMPLES, run_program

INPUTS = ["water_dimer.xyz", "methanol_water.chg", "methanol_water.gjf",
          "water_hexamer.extxyz", "acetate_water.xyz"]


def mangled_copies(directory):
    """Truncations, byte flips and junk of every example input, with the
    example's extension so that its reader takes them."""
    rng = random.Random(20261213)
    for name in INPUTS:
        data = (EXAMPLES / name).read_bytes()
        stem, ext = os.path.splitext(name)
        variants = [data[:cut] for cut in range(0, len(data), max(1, len(data) // 23))]
        for _ in range(20):
            flipped = bytearray(data)
            for _ in range(rng.randint(1, 8)):
                flipped[rng.randrange(len(flipped))] = rng.randrange(256)
            variants.append(bytes(flipped))
        variants.append(bytes(rng.randrange(256) for _ in range(2000)))
        variants.append(data.replace(b"\n", b"\r"))
        for k, variant in enumerate(variants):
            path = directory / f"{stem}_{k}{ext}"
            path.write_bytes(variant)
            yield path


def test_broken_files_load_or_raise(tmp_path):
    outcomes = {"loaded": 0, "refused": 0}
    for path in mangled_copies(tmp_path):
        try:
            system = tarnlib.load(path)
        except tarnlib.Error as error:
            assert str(error) and error.status == 2
            outcomes["refused"] += 1
            continue
        outcomes["loaded"] += 1
        try:
            tarnlib.calculate(system)
        except tarnlib.Error as error:
            assert str(error)
    assert outcomes["refused"] > 50 and outcomes["loaded"] > 0


def test_endless_device_is_refused(tmp_path):
    endless = tmp_path / "zero.xyz"
    endless.symlink_to("/dev/zero")
    with pytest.raises(tarnlib.Error):
        tarnlib.load(endless)
    run = tarnlib.run([str(endless)])
    assert run.status != 0 and run.report == ""


def test_bytes_that_are_not_utf8_survive_into_messages(tmp_path, program):
    path = tmp_path / "latin.xyz"
    path.write_bytes(b"2\ncomment\n\xff\xfe 0 0 0\nH 1 0 0\n")
    system = tarnlib.load(path)
    assert system.elements[0].encode("utf-8", "surrogateescape") == b"\xff\xfe"
    with pytest.raises(tarnlib.Error) as raised:
        tarnlib.calculate(system)
    messages = [d.message.encode("utf-8", "surrogateescape") for d in raised.value.diagnostics]
    assert any(b"'\xff\xfe'" in m for m in messages)
    assert tarnlib.run([str(path)]) == run_program(program, [str(path)])
