#pragma once
// Shared pieces of the Python module: the objects it hands out, the bridge
// that runs the run's stages without the GIL and turns their failures into
// tarnlib.Error, and read-only NumPy views of C++ buffers.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/tarneda/stages.hpp"
#include "chem/fragment/partition.hpp"
#include "model/diagnostic.hpp"

namespace tarn::python {

namespace py = pybind11;

/// Structures read by tarnlib.load: the run record after its load stage.
struct System {
    std::shared_ptr<const tarneda::RunRecord> record;
};

/// Fragments of one system: the record after the fragment stage, with
/// everything the command line would have settled by then (the fragment
/// options, the requested net charges, the system's bonds replaced when
/// connectivity was guessed for EEM), and the record of the System it was
/// made from.
struct Fragments {
    std::shared_ptr<const tarneda::RunRecord> origin;
    std::shared_ptr<const tarneda::RunRecord> record;
};

/// One finished calculation: the record after the calculate stage; its
/// arrays are views of the record's buffers.
struct Result {
    std::shared_ptr<const tarneda::RunRecord> record;
};

/// Raises tarnlib.Error carrying the outcome's message, its exit status as
/// `status`, and `diagnostics`.
[[noreturn]] void raise_error(const tarneda::RunOutcome& outcome,
                              const std::vector<tarn::model::Diagnostic>& diagnostics);

/// Raises tarnlib.Error for a bad argument that has no command-line twin.
[[noreturn]] void raise_argument_error(const std::string& message);

/// Runs option checks without the GIL; a CliError (status 2) or other
/// exception (status 1) becomes tarnlib.Error once the GIL is held again.
template <class Check>
void check_options(Check&& check) {
    tarneda::RunOutcome outcome;
    {
        const py::gil_scoped_release release;
        outcome = tarneda::guard(std::forward<Check>(check));
    }
    if (outcome.status != tarneda::RunStatus::Ok) {
        raise_error(outcome, {});
    }
}

/// Runs `stages` (stage functions over the record) without the GIL; their
/// diagnostics stay in the record and progress is not shown. A failed stage
/// raises tarnlib.Error with the record's message, status and diagnostics.
template <class Stages>
void run_stages(tarneda::RunRecord& record, Stages&& stages) {
    {
        const py::gil_scoped_release release;
        tarneda::RunSink silent;
        stages(record, silent);
    }
    if (record.outcome.status != tarneda::RunStatus::Ok) {
        raise_error(record.outcome, record.diagnostics);
    }
}

/// Text from files and messages as a Python str: UTF-8, with any other byte
/// kept as a lone surrogate (Python's "surrogateescape"), so that nothing
/// read from a file can make the conversion fail and the bytes can be had
/// back with text.encode("utf-8", "surrogateescape").
py::str text(const std::string& bytes);

/// A list of such texts.
py::list text_list(const std::vector<std::string>& texts);

/// The diagnostics as a list of tarnlib.Diagnostic.
py::list diagnostic_list(const std::vector<tarn::model::Diagnostic>& diagnostics);

/// A path given as str, bytes or os.PathLike, in the file system's encoding.
std::string path_text(const py::handle& path);

/// One path or a sequence of paths.
std::vector<std::string> path_list(const py::handle& paths, const char* what);

/// A capsule holding a reference to `owner`: the base of arrays that view
/// the owner's memory, so the memory lives as long as any of them.
template <class Owner>
py::capsule owner_capsule(const std::shared_ptr<const Owner>& owner) {
    auto* keep = new std::shared_ptr<const Owner>(owner);
    return py::capsule(keep, [](void* pointer) {
        delete static_cast<std::shared_ptr<const Owner>*>(pointer);
    });
}

/// Clears the array's writeable flag.
inline void mark_read_only(py::array& array) {
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
}

/// A read-only array over `data`, kept alive by a reference to `owner`.
template <class T, class Owner>
py::array_t<T> shared_view(const std::shared_ptr<const Owner>& owner, const T* data,
                           std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides) {
    py::array_t<T> array(std::move(shape), std::move(strides), const_cast<T*>(data),
                         owner_capsule(owner));
    mark_read_only(array);
    return array;
}

/// The fragments' labels ("Fragment <id>" when unnamed), ids and 0-based
/// atom indices (one int64 array per fragment).
py::list fragment_labels(const tarn::chem::fragment::FragmentPartition& partition);
std::vector<std::int32_t> fragment_ids(const tarn::chem::fragment::FragmentPartition& partition);
py::list fragment_atom_arrays(const tarn::chem::fragment::FragmentPartition& partition);

/// tarnlib.fragment with only `selections` given (`--frag` texts or index
/// lists); None gives the command line's split without fragment options.
Fragments selected_fragments(const System& system, const py::handle& selections);

void bind_structures(py::module_& module);
void bind_calculation(py::module_& module);

}  // namespace tarn::python
