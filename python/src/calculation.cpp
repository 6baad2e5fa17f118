// tarnlib.calculate and its result: charges, Lennard-Jones typing and the
// energy decomposition, with the command line's choices; the energies are
// read-only NumPy views of the calculation's own buffers.

#include <pybind11/stl.h>

#include <cstddef>
#include <sstream>

#include "python/src/bindings.hpp"

#include "apps/tarneda/pipeline.hpp"
#include "apps/tarneda/report.hpp"

namespace tarn::python {

namespace {

using tarn::post::eda_ff::AtomPairContribution;
using tarn::post::eda_ff::EnergyComponents;

static_assert(sizeof(EnergyComponents) == 3 * sizeof(double),
              "an energy record is three packed doubles, viewed as one array row");

struct CalculationChoices {
    py::object base_types;
    py::object lj_table;
    py::object assign;
    std::string rule_charge;
    bool uff_fallback = true;
    std::string electrostatic;
    bool pairs = false;
};

/// The fragment options plus the charge, parameter and calculation choices.
tarneda::Options calculation_options(const Fragments& fragments, const CalculationChoices& c) {
    tarneda::Options options = fragments.record->options;
    if (!c.lj_table.is_none()) {
        options.lj_tables = path_list(c.lj_table, "lj_table");
    }
    if (!c.assign.is_none()) {
        options.assign_rules = path_text(c.assign);
    }
    options.uff_fallback = c.uff_fallback;
    options.print_pairs = c.pairs;
    if (!c.base_types.is_none() && !py::isinstance<py::str>(c.base_types)) {
        throw py::type_error("base_types must be 'gaff', 'amber', 'uff' or None");
    }
    const std::optional<std::string> base_types =
        c.base_types.is_none() ? std::nullopt
                               : std::optional<std::string>(c.base_types.cast<std::string>());
    check_options([&] {
        if (base_types) {
            options.base_types = tarneda::parse_base_types(*base_types);
        }
        options.rule_charge = tarneda::parse_rule_charge(c.rule_charge);
        options.electrostatic = tarneda::parse_electrostatic(c.electrostatic);
        tarneda::check_option_combinations(options);
    });
    return options;
}

/// The fragments to use: made by tarnlib.fragment, the program's default
/// split (None), or a list of selections handed to tarnlib.fragment.
Fragments fragments_of(const System& system, const py::handle& given) {
    if (py::isinstance<Fragments>(given)) {
        return given.cast<Fragments>();
    }
    return selected_fragments(system, given);
}

Result calculate(const System& system, const py::handle& given,
                 const CalculationChoices& choices) {
    const Fragments fragments = fragments_of(system, given);
    if (fragments.origin != system.record) {
        raise_argument_error("the fragments were made from another system");
    }
    auto record = std::make_shared<tarneda::RunRecord>(*fragments.record);
    record->options = calculation_options(fragments, choices);
    run_stages(*record, [](tarneda::RunRecord& r, tarneda::RunSink& sink) {
        return tarneda::parameter_stage(r, sink) && tarneda::calculate_stage(r, sink);
    });
    // The result reads only the inputs' summaries from the system; its own
    // copy of the atoms (made for the charges) is let go at once.
    auto summaries = std::make_shared<tarneda::LoadedSystem>();
    summaries->summaries = record->system->summaries;
    summaries->topology_source = record->system->topology_source;
    record->system = std::move(summaries);
    return Result{std::move(record)};
}

py::array_t<double> energy_rows(const std::shared_ptr<const tarneda::RunRecord>& calculation,
                                const std::vector<EnergyComponents>& rows,
                                std::vector<py::ssize_t> shape) {
    std::vector<py::ssize_t> strides(shape.size());
    py::ssize_t stride = sizeof(double);
    for (std::size_t k = shape.size(); k-- > 0;) {
        strides[k] = stride;
        stride *= shape[k];
    }
    return shared_view(calculation, rows.empty() ? nullptr : &rows.front().electrostatic,
                       std::move(shape), std::move(strides));
}

py::array fragment_pairs_of(const Result& result) {
    const auto& energies = result.record->result;
    const auto n = static_cast<py::ssize_t>(energies.fragment_count);
    return energy_rows(result.record, energies.fragment_pairs, {n, n, 3});
}

py::array atom_contributions_of(const Result& result) {
    const auto& rows = result.record->result.atom_contributions;
    return energy_rows(result.record, rows, {static_cast<py::ssize_t>(rows.size()), 3});
}

/// The atom-pair records as a structured array over the records themselves.
py::object pairs_of(const Result& result) {
    const tarneda::RunRecord& c = *result.record;
    if (!c.options.print_pairs) {
        return py::none();
    }
    const py::list names = py::cast(std::vector<std::string>{
        "atom_i", "atom_j", "fragment_i", "fragment_j", "distance", "electrostatic",
        "repulsion", "dispersion"});
    const py::list formats =
        py::cast(std::vector<std::string>{"<u8", "<u8", "<u8", "<u8", "<f8", "<f8", "<f8", "<f8"});
    const py::list offsets = py::cast(std::vector<std::size_t>{
        offsetof(AtomPairContribution, atom_i), offsetof(AtomPairContribution, atom_j),
        offsetof(AtomPairContribution, fragment_i), offsetof(AtomPairContribution, fragment_j),
        offsetof(AtomPairContribution, distance_angstrom),
        offsetof(AtomPairContribution, energy) + offsetof(EnergyComponents, electrostatic),
        offsetof(AtomPairContribution, energy) + offsetof(EnergyComponents, repulsion),
        offsetof(AtomPairContribution, energy) + offsetof(EnergyComponents, dispersion)});
    const py::dtype dtype(names, formats, offsets, sizeof(AtomPairContribution));
    const auto& pairs = c.result.atom_pairs;
    py::array array(dtype, {static_cast<py::ssize_t>(pairs.size())},
                    {static_cast<py::ssize_t>(sizeof(AtomPairContribution))},
                    pairs.empty() ? nullptr : static_cast<const void*>(pairs.data()),
                    owner_capsule(result.record));
    mark_read_only(array);
    return array;
}

py::dict totals_of(const Result& result) {
    const EnergyComponents& total = result.record->result.total;
    py::dict totals;
    totals["electrostatic"] = total.electrostatic;
    totals["repulsion"] = total.repulsion;
    totals["dispersion"] = total.dispersion;
    totals["vdw"] = total.repulsion + total.dispersion;
    totals["total"] = total.electrostatic + total.repulsion + total.dispersion;
    return totals;
}

py::list charge_sources_of(const Result& result) {
    py::list list;
    for (const auto& summary : result.record->charges.summaries) {
        py::dict entry;
        entry["fragment_id"] = summary.fragment_id;
        entry["label"] = text(summary.label);
        entry["source"] = tarneda::fragment_charge_source_name(summary.source);
        entry["target_charge"] = summary.target_charge ? py::object(py::int_(*summary.target_charge))
                                                       : py::object(py::none());
        entry["total_charge"] = summary.total_charge;
        list.append(entry);
    }
    return list;
}

py::str report_of(const Result& result, bool atoms, bool show_types) {
    const tarneda::RunRecord& c = *result.record;
    tarneda::Options options = c.options;
    options.print_atoms = atoms;
    options.show_types = show_types;
    std::ostringstream out;
    {
        const py::gil_scoped_release release;
        tarneda::print_result(out, options, c.system->summaries, c.atoms, c.partition, c.charges,
                              c.typing, c.result, tarneda::typed_mode(c.options));
    }
    return text(std::move(out).str());
}

template <class Field>
py::list per_atom(const Result& result, Field field) {
    py::list list;
    for (const auto& atom : result.record->typing.atoms) {
        list.append(text(field(atom)));
    }
    return list;
}

void bind_result(py::module_& module) {
    using Atom = tarn::chem::forcefield::AtomLJAssignment;
    py::class_<Result>(module, "Result", "Energies of one calculation, in kJ/mol.")
        .def_property_readonly("fragment_pairs", &fragment_pairs_of,
                               "n x n x 3 array: electrostatic, repulsion, dispersion of every "
                               "fragment pair (symmetric, zero diagonal)")
        .def_property_readonly("atom_contributions", &atom_contributions_of,
                               "N x 3 array: each atom's share (half of each of its pairs)")
        .def_property_readonly("pairs", &pairs_of,
                               "structured array of the atom pairs (calculate(pairs=True)), "
                               "0-based atom and fragment indices; None otherwise")
        .def_property_readonly("totals", &totals_of)
        .def_property_readonly(
            "labels", [](const Result& r) { return fragment_labels(r.record->partition); })
        .def_property_readonly(
            "fragment_ids", [](const Result& r) { return fragment_ids(r.record->partition); })
        .def_property_readonly(
            "fragment_atoms",
            [](const Result& r) { return fragment_atom_arrays(r.record->partition); })
        .def_property_readonly(
            "charges",
            [](const Result& r) {
                const auto& charges = r.record->typing.charges;
                return shared_view(r.record, charges.empty() ? nullptr : charges.data(),
                                   {static_cast<py::ssize_t>(charges.size())},
                                   {static_cast<py::ssize_t>(sizeof(double))});
            },
            "the charge of every atom used by the calculation")
        .def_property_readonly(
            "types", [](const Result& r) { return per_atom(r, [](const Atom& a) { return a.type; }); },
            "the resolved atom type of every atom")
        .def_property_readonly("parameter_types",
                               [](const Result& r) {
                                   return per_atom(
                                       r, [](const Atom& a) { return a.parameter_type; });
                               })
        .def_property_readonly("type_sources",
                               [](const Result& r) {
                                   return per_atom(r, [](const Atom& a) {
                                       return tarn::chem::forcefield::lj_assignment_source_name(
                                           a.source);
                                   });
                               })
        .def_property_readonly("charge_sources", &charge_sources_of)
        .def_property_readonly("electrostatic_model",
                               [](const Result& r) {
                                   return tarn::post::eda_ff::electrostatic_model_name(
                                       r.record->options.electrostatic);
                               })
        .def_property_readonly("diagnostics",
                               [](const Result& r) {
                                   return diagnostic_list(r.record->diagnostics);
                               })
        .def("report", &report_of, py::kw_only(), py::arg("atoms") = false,
             py::arg("show_types") = false,
             "The command line's report of this calculation (--atoms, --show-types; the pair "
             "table when calculated with pairs=True).")
        .def("__len__", [](const Result& r) { return r.record->partition.groups.size(); })
        .def("__repr__", [](const Result& r) {
            return "<tarnlib.Result " + std::to_string(r.record->partition.groups.size()) +
                   " fragments, " + std::to_string(r.record->atoms.size()) + " atoms>";
        });
}

}  // namespace

void bind_calculation(py::module_& module) {
    bind_result(module);
    module.def(
        "calculate",
        [](const System& system, const py::object& fragments,
           const py::object& base_types, const py::object& lj_table, const py::object& assign,
           const std::string& rule_charge, bool uff_fallback, const std::string& electrostatic,
           bool pairs) {
            return calculate(system, fragments,
                             CalculationChoices{base_types, lj_table, assign, rule_charge,
                                                uff_fallback, electrostatic, pairs});
        },
        py::arg("system"), py::arg("fragments") = py::none(), py::kw_only(),
        py::arg("base_types") = py::none(), py::arg("lj_table") = py::none(),
        py::arg("assign") = py::none(), py::arg("rule_charge") = "ignore",
        py::arg("uff_fallback") = true, py::arg("electrostatic") = "1/r",
        py::arg("pairs") = false,
        "Charges, Lennard-Jones parameters and the energy decomposition, as the command "
        "line computes them (--base-types, --lj-table, --assign, --rule-charge, "
        "--no-uff-fallback, --electrostatic, --pairs). `fragments` is what "
        "tarnlib.fragment returns or a list of selections for it; without it, the system is "
        "split as tarnlib.fragment(system) splits it.");
}

}  // namespace tarn::python
