"""Force-field energy decomposition between fragments, from Python.

The stages follow the command line: ``load`` reads the structure files,
``fragment`` splits the system, ``calculate`` assigns charges and
Lennard-Jones parameters and returns the energies (kJ/mol) as NumPy arrays;
``run`` runs a whole command line and returns its exit status and texts.
Atom and fragment indices in arrays and index lists are 0-based; selection
strings use the command line's 1-based syntax ("water=1-3,7").
"""

import collections as _collections
import os as _os

from ._core import (  # noqa: F401
    Diagnostic,
    Error,
    Fragments,
    InputSummary,
    Result,
    System,
    calculate,
    fragment,
    load,
)
from ._core import _add_resource_root, _run

__all__ = [
    "COMPONENTS",
    "Diagnostic",
    "Error",
    "Fragments",
    "InputSummary",
    "Result",
    "RunResult",
    "System",
    "calculate",
    "fragment",
    "load",
    "run",
]

#: The order of the last axis of Result.fragment_pairs and atom_contributions.
COMPONENTS = ("electrostatic", "repulsion", "dispersion")

RunResult = _collections.namedtuple("RunResult", ["status", "report", "error"])
RunResult.__doc__ = "Exit status, standard output and standard error of one run."

# An installed module keeps the library's data files (the Gaussian route
# vocabulary) beside itself.
_data = _os.path.join(_os.path.dirname(__file__), "data")
if _os.path.isdir(_data):
    _add_resource_root(_data)


def run(argv, program="tarneda"):
    """Runs the command line with ``argv`` (the arguments after the program
    name) in this process and returns RunResult(status, report, error): the
    exit status and the exact text the program writes to standard output and
    standard error."""
    return _run(argv, program)
