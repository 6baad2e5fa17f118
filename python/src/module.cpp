// The tarnlib Python module: the error type, diagnostics, resource roots and
// tarnlib.run, plus the stage bindings of structures.cpp and calculation.cpp.

#include <pybind11/stl.h>

#include "python/src/bindings.hpp"

#include "core/resource.hpp"

namespace tarn::python {

namespace {

/// tarnlib.Error, created when the module is initialised.
PyObject* error_type = nullptr;

/// The text of one argument of tarnlib.run: a str or an os.PathLike.
std::vector<std::string> argument_list(const py::handle& argv) {
    // A single str or bytes is rejected because iterating it would turn each character or byte
    // into its own argument.
    if (py::isinstance<py::str>(argv) || py::isinstance<py::bytes>(argv)) {
        throw py::type_error("argv must be a sequence of arguments, not a single string");
    }
    std::vector<std::string> arguments;
    for (const py::handle item : py::iter(argv)) {
        // Each item goes through path_text, so items must be str, bytes or os.PathLike; an int
        // such as 3 raises TypeError rather than being turned into "3".
        arguments.push_back(path_text(item));
    }
    return arguments;
}

// Converts argv before the run, runs the command line in-process with its report and error text
// captured, and wraps the status and both texts in tarnlib.RunResult.
py::object run_command_line(const py::handle& argv, const std::string& program) {
    const std::vector<std::string> arguments = argument_list(argv);
    tarneda::CapturedRun run;
    {
        // Other Python threads may run while the command line works, so nothing inside this block
        // may touch Python objects; that is why argv was converted beforehand.
        const py::gil_scoped_release release;
        run = tarneda::run_captured(arguments, program);
    }
    // RunResult is looked up in the tarnlib package on every call, so that package must be
    // importable when _run is called.
    const py::object run_result = py::module_::import("tarnlib").attr("RunResult");
    return run_result(run.status, text(run.report), text(run.error));
}

void bind_diagnostic(py::module_& module) {
    py::class_<tarn::model::Diagnostic>(module, "Diagnostic",
                                        "One problem or note found by a stage.")
        .def_property_readonly("severity",
                               [](const tarn::model::Diagnostic& diagnostic) {
                                   // Severity is exposed as its name string rather than as an enum
                                   // value.
                                   return tarn::model::diagnostic_severity_name(
                                       diagnostic.severity);
                               })
        .def_property_readonly(
            "code", [](const tarn::model::Diagnostic& diagnostic) { return text(diagnostic.code); })
        .def_property_readonly(
            "message",
            [](const tarn::model::Diagnostic& diagnostic) { return text(diagnostic.message); })
        .def("__str__",
             [](const tarn::model::Diagnostic& diagnostic) {
                 return text(tarn::model::format_diagnostic(diagnostic));
             })
        .def("__repr__", [](const tarn::model::Diagnostic& diagnostic) {
            // The repr is the same formatted text as __str__, wrapped in angle brackets with the
            // class name.
            return text("<tarnlib.Diagnostic " + tarn::model::format_diagnostic(diagnostic) + ">");
        });
}

}  // namespace

// Creates a tarnlib.Error whose message is the outcome's message, attaches the exit status and the
// diagnostics as attributes, and raises it through pybind11.
void raise_error(const tarneda::RunOutcome& outcome,
                 const std::vector<tarn::model::Diagnostic>& diagnostics) {
    // error_type is set during module initialisation, so this needs the module to have been
    // initialised first.
    const py::object type = py::reinterpret_borrow<py::object>(error_type);
    py::object error = type(text(outcome.message));
    error.attr("status") = tarneda::exit_status(outcome.status);
    error.attr("diagnostics") = diagnostic_list(diagnostics);
    // The instance becomes the pending Python exception; throwing error_already_set then lets
    // pybind11 hand it to the caller unchanged.
    PyErr_SetObject(error_type, error.ptr());
    throw py::error_already_set();
}

void raise_argument_error(const std::string& message) {
    // Argument problems found by the bindings are reported as usage errors with no diagnostics.
    raise_error(tarneda::RunOutcome{tarneda::RunStatus::UsageError, message}, {});
}

py::str text(const std::string& bytes) {
    // surrogateescape lets bytes that are not valid UTF-8 through instead of failing: a lone byte
    // 0xff becomes the code point U+DCFF.
    PyObject* decoded = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                             "surrogateescape");
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    // The decoder returns a new reference, so it is stolen rather than borrowed.
    return py::reinterpret_steal<py::str>(decoded);
}

py::list text_list(const std::vector<std::string>& texts) {
    py::list list;
    for (const std::string& item : texts) {
        list.append(text(item));
    }
    return list;
}

py::list diagnostic_list(const std::vector<tarn::model::Diagnostic>& diagnostics) {
    py::list list;
    for (const tarn::model::Diagnostic& diagnostic : diagnostics) {
        // Casting needs the Diagnostic class registered by bind_diagnostic.
        list.append(py::cast(diagnostic));
    }
    return list;
}

// Returns the bytes of a path: a str is encoded by os.fsencode, bytes are kept as they are, and a
// PathLike is first resolved through __fspath__.
std::string path_text(const py::handle& path) {
    if (py::isinstance<py::str>(path) || py::isinstance<py::bytes>(path) ||
        py::hasattr(path, "__fspath__")) {
        // os.fsencode: str in the file system's encoding (surrogates back to
        // their bytes), bytes as they are.
        const py::object encoded = py::module_::import("os").attr("fsencode")(path);
        // A result that is not bytes falls through to the TypeError below.
        if (py::isinstance<py::bytes>(encoded)) {
            return encoded.cast<std::string>();
        }
    }
    // The message names the type, for example "expected a str or os.PathLike, got int".
    throw py::type_error("expected a str or os.PathLike, got " +
                         py::str(py::type::handle_of(path).attr("__name__")).cast<std::string>());
}

std::vector<std::string> path_list(const py::handle& paths, const char* what) {
    // A single path is tested before iteration, because a str is itself iterable and would
    // otherwise be split into characters.
    if (py::isinstance<py::str>(paths) || py::isinstance<py::bytes>(paths) ||
        py::hasattr(paths, "__fspath__")) {
        return {path_text(paths)};
    }
    if (!py::hasattr(paths, "__iter__")) {
        // `what` names the parameter in the message, for example "paths must be a path or a
        // sequence of paths".
        throw py::type_error(std::string(what) + " must be a path or a sequence of paths");
    }
    std::vector<std::string> list;
    for (const py::handle item : py::iter(paths)) {
        list.push_back(path_text(item));
    }
    return list;
}

}  // namespace tarn::python

PYBIND11_MODULE(_core, module) {
    namespace py = pybind11;
    using namespace tarn::python;
    module.doc() = "Force-field energy decomposition between fragments (tarnlib).";

    // Error derives from ValueError, so `except ValueError` also catches failed stages; it is
    // created before any binding that can call raise_error.
    error_type = PyErr_NewExceptionWithDoc(
        "tarnlib.Error",
        "A failed stage: the message is the command line's, `status` its exit status "
        "and `diagnostics` what the stage reported before failing.",
        PyExc_ValueError, nullptr);
    if (error_type == nullptr) {
        throw py::error_already_set();
    }
    // The module attribute tarnlib.Error refers to the same type that raise_error instantiates
    // through the global.
    module.add_object("Error", py::handle(error_type));

    // Diagnostic is registered here so that diagnostic_list and the stage bindings can return
    // Diagnostic objects.
    bind_diagnostic(module);
    bind_structures(module);
    bind_calculation(module);

    // The program name defaults to "tarneda".
    module.def("_run", &run_command_line, py::arg("argv"), py::arg("program") = "tarneda",
               "The command line run in-process; returns tarnlib.RunResult.");
    module.def("_add_resource_root", &tarn::core::resource::add_runtime_resource_root,
               py::arg("root"), "Adds a directory searched for the library's data files.");
}
