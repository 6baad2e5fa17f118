// tarnlib.load and tarnlib.fragment: the command line's reading and
// fragmentation stages, with the same options and messages.

#include <pybind11/stl.h>

#include <cmath>
#include <limits>

#include "python/src/bindings.hpp"

#include "apps/tarneda/stages.hpp"

namespace tarn::python {

namespace {

using tarneda::LoadedSystem;
using tarneda::Options;

System load(const py::handle& paths, const py::handle& frame, const std::string& charge_property,
            const std::optional<std::string>& type_property) {
    // Shared ownership lets the Fragments produced later keep this System's record alive alongside
    // its own.
    auto record = std::make_shared<tarneda::RunRecord>();
    Options& options = record->options;
    options.inputs = path_list(paths, "paths");
    options.charge_property = charge_property;
    options.type_property = type_property;
    // bool is a subclass of int in Python, so it is rejected explicitly; otherwise True would be
    // accepted as frame 1.
    if (!py::isinstance<py::int_>(frame) || py::isinstance<py::bool_>(frame)) {
        throw py::type_error("frame must be an int");
    }
    // The number's text goes through the --frame reader, for its messages.
    const std::string frame_text = py::str(frame).cast<std::string>();
    // Parsing the frame and checking option combinations both run inside check_options, before any
    // file is read.
    check_options([&] {
        options.frame = tarneda::parse_positive_size(frame_text, "--frame");
        tarneda::check_option_combinations(options);
    });
    // Only the load stage runs; fragmentation is left to fragment().
    run_stages(*record, &tarneda::load_stage);
    return System{std::move(record)};
}

py::array_t<double> positions_of(const LoadedSystem& loaded) {
    const auto& atoms = loaded.molecule.atoms;
    // Builds a fresh N×3 array in row order, x, y, z per atom: 2 atoms give shape (2, 3) and six
    // doubles. Changing the array does not change the system.
    py::array_t<double> positions({static_cast<py::ssize_t>(atoms.size()), py::ssize_t{3}});
    double* out = positions.mutable_data();
    for (const auto& atom : atoms) {
        *out++ = atom.x;
        *out++ = atom.y;
        *out++ = atom.z;
    }
    return positions;
}

py::array_t<double> charges_of(const LoadedSystem& loaded) {
    const auto& atoms = loaded.molecule.atoms;
    py::array_t<double> charges(static_cast<py::ssize_t>(atoms.size()));
    double* out = charges.mutable_data();
    for (const auto& atom : atoms) {
        *out++ = atom.partial_charge.value_or(std::numeric_limits<double>::quiet_NaN());
    }
    return charges;
}

py::array_t<std::int64_t> bonds_of(const LoadedSystem& loaded) {
    const auto& bonds = loaded.molecule.bonds;
    // An M×2 int64 array holding each bond's begin and end atom, in the order the bond table
    // stores them.
    py::array_t<std::int64_t> pairs({static_cast<py::ssize_t>(bonds.size()), py::ssize_t{2}});
    std::int64_t* out = pairs.mutable_data();
    for (const auto& bond : bonds) {
        *out++ = static_cast<std::int64_t>(bond.begin);
        *out++ = static_cast<std::int64_t>(bond.end);
    }
    return pairs;
}

py::array_t<std::int32_t> bond_orders_of(const LoadedSystem& loaded) {
    const auto& bonds = loaded.molecule.bonds;
    // One int32 order per bond, in the same order as the rows of bonds_of.
    py::array_t<std::int32_t> orders(static_cast<py::ssize_t>(bonds.size()));
    std::int32_t* out = orders.mutable_data();
    for (const auto& bond : bonds) {
        *out++ = bond.order;
    }
    return orders;
}

py::list elements_of(const LoadedSystem& loaded) {
    py::list elements;
    for (const auto& atom : loaded.molecule.atoms) {
        elements.append(text(atom.element));
    }
    return elements;
}

/// The value of a Python integer (anything with __index__ but bool), or
/// nothing when it does not fit in 64 bits; TypeError for other objects.
std::optional<long long> integer_value(const py::handle& item, const std::string& what) {
    // bool has __index__ but is rejected, so True is never taken as 1; other objects with
    // __index__, such as NumPy integers, are accepted.
    if (py::isinstance<py::bool_>(item) || !py::hasattr(item, "__index__")) {
        throw py::type_error(what);
    }
    const py::object number = py::reinterpret_borrow<py::object>(item).attr("__index__")();
    int overflow = 0;
    // overflow becomes nonzero when the integer does not fit in long long; 2**70, for example,
    // gives nullopt and no error is raised here.
    const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) {
        return std::nullopt;
    }
    return value;
}

/// The 1-based selection text of a list of 0-based atom indices.
std::string selection_of_indices(const py::handle& indices, std::size_t atom_count,
                                 std::size_t position) {
    std::string text;
    for (const py::handle item : py::iter(indices)) {
        const std::optional<long long> index = integer_value(
            item, "fragment " + std::to_string(position) + ": atom indices must be integers");
        // An index that overflowed 64 bits is reported as out of range too. The upper bound shown
        // is atom_count - 1, and 0 for an empty system so the size_t subtraction cannot wrap.
        if (!index || *index < 0 || static_cast<unsigned long long>(*index) >= atom_count) {
            raise_argument_error("fragment " + std::to_string(position) + ": atom index " +
                                 py::str(item).cast<std::string>() + " is outside 0.." +
                                 std::to_string(atom_count == 0 ? 0 : atom_count - 1));
        }
        if (!text.empty()) {
            text += ',';
        }
        // Converts to the command line's 1-based numbering: indices [0, 2, 3] give the text
        // "1,3,4".
        text += std::to_string(*index + 1);
    }
    // An empty index list is rejected here instead of yielding an empty selection text.
    if (text.empty()) {
        raise_argument_error("--frag has an empty atom selection");
    }
    return text;
}

/// One fragment given as "[name=]SEL" text or as 0-based atom indices.
tarneda::NamedSelection named_selection(const py::handle& item, std::size_t atom_count,
                                        std::size_t position) {
    // A string is parsed exactly like a --frag value, for example "water=1-3".
    if (py::isinstance<py::str>(item)) {
        const std::string text = item.cast<std::string>();
        tarneda::NamedSelection selection;
        check_options([&] { selection = tarneda::parse_frag_value(text); });
        return selection;
    }
    // Anything that is neither a string nor iterable is rejected; an iterable is read as 0-based
    // atom indices.
    if (!py::hasattr(item, "__iter__")) {
        throw py::type_error("a fragment is a selection string or a sequence of atom indices");
    }
    tarneda::NamedSelection selection;
    // An index list carries no name or charge; those can only come from the names and charges
    // arguments.
    selection.selection = selection_of_indices(item, atom_count, position);
    return selection;
}

std::optional<std::int32_t> fragment_charge(const py::handle& charge) {
    // None means no charge is given for that fragment.
    if (charge.is_none()) {
        return std::nullopt;
    }
    const std::optional<long long> number =
        integer_value(charge, "fragment charges must be integers or None");
    // The charge must fit in int32: 3000000000 exceeds 2147483647 and is rejected, and so is a
    // value that overflowed 64 bits.
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        raise_argument_error("--frag charge value is out of range");
    }
    return static_cast<std::int32_t>(*number);
}

/// The `--frag` options of the fragment list, names and charges.
std::vector<tarneda::NamedSelection> fragment_options(const py::handle& fragments,
                                                      const py::handle& names,
                                                      const py::handle& charges,
                                                      std::size_t atom_count) {
    std::vector<tarneda::NamedSelection> selections;
    // With no explicit fragments the list stays empty; names or charges without fragments are an
    // error because they would have nothing to attach to.
    if (fragments.is_none()) {
        if (!names.is_none() || !charges.is_none()) {
            raise_argument_error("names and charges need explicit fragments");
        }
        return selections;
    }
    // A single string is rejected because iterating it would make one fragment per character.
    if (py::isinstance<py::str>(fragments)) {
        throw py::type_error("fragments must be a sequence of selections, not a single string");
    }
    for (const py::handle item : py::iter(fragments)) {
        // The position passed on is 1-based, matching the "fragment N" in error messages.
        selections.push_back(named_selection(item, atom_count, selections.size() + 1));
    }
    // Materialises names or charges; None gives an empty list so the loops below skip it. With 3
    // fragments, names ["a", None] fail with "names must have one entry per fragment (3), got 2".
    const auto per_fragment = [&](const py::handle& values, const char* what) {
        std::vector<py::object> list;
        if (!values.is_none()) {
            for (const py::handle value : py::iter(values)) {
                list.push_back(py::reinterpret_borrow<py::object>(value));
            }
            if (list.size() != selections.size()) {
                raise_argument_error(std::string(what) + " must have one entry per fragment (" +
                                     std::to_string(selections.size()) + "), got " +
                                     std::to_string(list.size()));
            }
        }
        return list;
    };
    const std::vector<py::object> name_list = per_fragment(names, "names");
    const std::vector<py::object> charge_list = per_fragment(charges, "charges");
    for (std::size_t k = 0; k < name_list.size(); ++k) {
        // A None name keeps whatever name the selection text gave, such as "water" from
        // "water=1-3"; a string replaces it.
        if (!name_list[k].is_none()) {
            if (!py::isinstance<py::str>(name_list[k])) {
                throw py::type_error("fragment names must be strings or None");
            }
            selections[k].name = name_list[k].cast<std::string>();
        }
    }
    for (std::size_t k = 0; k < charge_list.size(); ++k) {
        // Every entry is assigned, so unlike a name, a None charge here leaves the fragment with
        // no charge even if one was set before.
        selections[k].charge = fragment_charge(charge_list[k]);
    }
    return selections;
}

/// `prefrag` as {id: selection} or a sequence of "ID:SEL" texts.
std::vector<tarneda::PrefragmentSelection> prefragment_options(const py::handle& prefrag,
                                                               std::size_t atom_count) {
    std::vector<tarneda::PrefragmentSelection> list;
    if (prefrag.is_none()) {
        return list;
    }
    std::vector<std::string> texts;
    // A dict maps an id to a selection string or an index list; {5: [0, 1]} becomes the text
    // "5:1,2". Entries follow the dict's insertion order.
    if (py::isinstance<py::dict>(prefrag)) {
        for (const auto& [id, selection] : py::reinterpret_borrow<py::dict>(prefrag)) {
            const std::string text = py::isinstance<py::str>(selection)
                                         ? selection.cast<std::string>()
                                         : selection_of_indices(selection, atom_count,
                                                                texts.size() + 1);
            texts.push_back(py::str(id).cast<std::string>() + ":" + text);
        }
    } else {
        // A single string is rejected because it would be iterated character by character.
        if (py::isinstance<py::str>(prefrag)) {
            throw py::type_error("prefrag must be a dict or a sequence of 'ID:SEL' strings");
        }
        for (const py::handle item : py::iter(prefrag)) {
            if (!py::isinstance<py::str>(item)) {
                throw py::type_error("prefrag entries must be 'ID:SEL' strings");
            }
            texts.push_back(item.cast<std::string>());
        }
    }
    // All entries are collected first, then parsed together inside check_options with the command
    // line's --prefrag parser.
    check_options([&] {
        for (const std::string& text : texts) {
            list.push_back(tarneda::parse_prefrag_value(text));
        }
    });
    return list;
}

void set_bond_option(Options& options, double& field, const std::optional<double>& value,
                     const char* option) {
    // None leaves the option's default untouched and does not count as a bond option being given.
    if (!value) {
        return;
    }
    // nan and inf are rejected; any finite value, including zero or a negative one, is stored here
    // without further checks.
    if (!std::isfinite(*value)) {
        raise_argument_error(std::string(option) + " requires a finite number");
    }
    field = *value;
    // Any explicitly given bond value marks the bond options as given, which
    // check_option_combinations can then take into account.
    options.bond_options_given = true;
}

Fragments fragment(const System& system, const py::handle& fragments, const py::handle& names,
                   const py::handle& charges, bool autofrag, const py::handle& prefrag,
                   const std::optional<double>& bond_scale,
                   const std::optional<double>& bond_tolerance,
                   const std::optional<double>& bond_cutoff, const py::handle& radii,
                   std::int32_t fragment_base, bool guess_eem_connectivity) {
    // The loaded atom count bounds the 0-based indices in fragments and prefrag.
    const std::size_t atom_count = system.record->system->molecule.atoms.size();
    // A copy, so the System's own options stay unchanged and the same System can be fragmented
    // again with other settings.
    Options options = system.record->options;
    options.fragments = fragment_options(fragments, names, charges, atom_count);
    options.autofrag = autofrag;
    options.prefragments = prefragment_options(prefrag, atom_count);
    set_bond_option(options, options.bond_scale, bond_scale, "--bond-scale");
    set_bond_option(options, options.bond_tolerance, bond_tolerance, "--bond-tolerance");
    set_bond_option(options, options.bond_cutoff, bond_cutoff, "--bond-cutoff");
    if (!radii.is_none()) {
        // A radii file also counts as a bond option.
        options.radii_file = path_text(radii);
        options.bond_options_given = true;
    }
    // Checked here before the combination check; 0 and negative bases are rejected.
    if (fragment_base <= 0) {
        raise_argument_error("--fragment-base requires a positive integer");
    }
    options.fragment_base = fragment_base;
    options.guess_eem_connectivity = guess_eem_connectivity;

    // The combined options are checked before any work is done, so a bad combination fails without
    // running the stage.
    check_options([&] { tarneda::check_option_combinations(options); });
    // The stage runs on a new record built from the System's record, leaving the System's record
    // as loaded.
    auto record = std::make_shared<tarneda::RunRecord>(*system.record);
    record->options = std::move(options);
    run_stages(*record, &tarneda::fragment_stage);
    // Fragments keeps the System's record as well as its own.
    return Fragments{system.record, std::move(record)};
}

void bind_summary(py::module_& module) {
    using tarneda::InputSummary;
    // Exposes one input's path, format, topology source and counts as read-only attributes.
    py::class_<InputSummary>(module, "InputSummary", "What was read from one input file.")
        .def_property_readonly("path", [](const InputSummary& s) { return text(s.path); })
        .def_property_readonly(
            "format", [](const InputSummary& s) { return tarneda::input_format_name(s.format); })
        .def_property_readonly("topology_source",
                               [](const InputSummary& s) {
                                   return tarneda::topology_source_name(s.topology_source);
                               })
        .def_readonly("frame_count", &InputSummary::frame_count)
        .def_readonly("atom_offset", &InputSummary::atom_offset)
        .def_readonly("atom_count", &InputSummary::atom_count)
        .def_readonly("charged_atom_count", &InputSummary::charged_atom_count)
        .def("__repr__", [](const InputSummary& s) {
            return text("<tarnlib.InputSummary " + s.path + ": " +
                        tarneda::input_format_name(s.format) + ", " +
                        std::to_string(s.atom_count) + " atoms>");
        });
}

void bind_system(py::module_& module) {
    // Every property is computed from the shared record when accessed; the array properties build
    // a new NumPy array on each access.
    py::class_<System>(module, "System", "The atoms, charges and bonds of the inputs.")
        .def("__len__", [](const System& s) { return s.record->system->molecule.atoms.size(); })
        .def_property_readonly("paths",
                               [](const System& s) { return text_list(s.record->options.inputs); })
        .def_property_readonly("frame", [](const System& s) { return s.record->options.frame; })
        .def_property_readonly("elements",
                               [](const System& s) { return elements_of(*s.record->system); })
        .def_property_readonly("positions",
                               [](const System& s) { return positions_of(*s.record->system); })
        .def_property_readonly("charges",
                               [](const System& s) { return charges_of(*s.record->system); })
        .def_property_readonly("bonds", [](const System& s) { return bonds_of(*s.record->system); })
        .def_property_readonly("bond_orders",
                               [](const System& s) { return bond_orders_of(*s.record->system); })
        .def_property_readonly("atom_types",
                               [](const System& s) {
                                   return text_list(s.record->system->explicit_atom_types);
                               })
        .def_property_readonly("summaries",
                               [](const System& s) { return s.record->system->summaries; })
        .def_property_readonly("topology_source",
                               [](const System& s) {
                                   return tarneda::topology_source_name(
                                       s.record->system->topology_source);
                               })
        .def("__repr__", [](const System& s) {
            return "<tarnlib.System " + std::to_string(s.record->system->molecule.atoms.size()) +
                   " atoms from " + std::to_string(s.record->options.inputs.size()) + " input(s)>";
        });
}

void bind_fragments(py::module_& module) {
    // Like System, every property is computed from the record on access; labels, ids and atoms
    // follow the order of the partition's groups.
    py::class_<Fragments>(module, "Fragments", "The fragments of one system.")
        .def("__len__", [](const Fragments& f) { return f.record->partition.groups.size(); })
        .def_property_readonly("labels",
                               [](const Fragments& f) {
                                   return fragment_labels(f.record->partition);
                               })
        .def_property_readonly("ids",
                               [](const Fragments& f) { return fragment_ids(f.record->partition); })
        .def_property_readonly("atoms",
                               [](const Fragments& f) {
                                   return fragment_atom_arrays(f.record->partition);
                               })
        .def_property_readonly("charges", [](const Fragments& f) { return f.record->targets; })
        .def_property_readonly("topology_source",
                               [](const Fragments& f) {
                                   return tarneda::topology_source_name(
                                       f.record->system->topology_source);
                               })
        .def_property_readonly("bonds",
                               [](const Fragments& f) { return bonds_of(*f.record->system); })
        .def_property_readonly("diagnostics",
                               [](const Fragments& f) {
                                   // These are the diagnostics kept in the fragment record.
                                   return diagnostic_list(f.record->diagnostics);
                               })
        .def("__repr__", [](const Fragments& f) {
            return "<tarnlib.Fragments " + std::to_string(f.record->partition.groups.size()) +
                   " fragments>";
        });
}

}  // namespace

py::list fragment_labels(const tarn::chem::fragment::FragmentPartition& partition) {
    py::list labels;
    for (const auto& group : partition.groups) {
        labels.append(text(tarneda::fragment_label(group)));
    }
    return labels;
}

// Returns one int64 array per fragment, holding that group's atom indices in the order the group
// stores them.
py::list fragment_atom_arrays(const tarn::chem::fragment::FragmentPartition& partition) {
    py::list atoms;
    for (const auto& group : partition.groups) {
        py::array_t<std::int64_t> indices(static_cast<py::ssize_t>(group.atoms.size()));
        std::int64_t* out = indices.mutable_data();
        for (const std::size_t atom : group.atoms) {
            *out++ = static_cast<std::int64_t>(atom);
        }
        atoms.append(indices);
    }
    return atoms;
}

// The group ids in partition order, converted to a Python list of ints by the STL conversion.
std::vector<std::int32_t> fragment_ids(const tarn::chem::fragment::FragmentPartition& partition) {
    std::vector<std::int32_t> ids;
    ids.reserve(partition.groups.size());
    for (const auto& group : partition.groups) {
        ids.push_back(group.id);
    }
    return ids;
}

// Equivalent to fragment(system, selections) with every keyword left at its Python default: no
// names, charges, autofrag or prefrag, default bond settings, and fragment_base 1.
Fragments selected_fragments(const System& system, const py::handle& selections) {
    return fragment(system, selections, py::none(), py::none(), false, py::none(), std::nullopt,
                    std::nullopt, std::nullopt, py::none(), 1, false);
}

void bind_structures(py::module_& module) {
    // InputSummary is registered first because System.summaries returns InputSummary objects.
    bind_summary(module);
    bind_system(module);
    bind_fragments(module);
    // The defaults are frame 1, charge property "charge" and no type property.
    module.def("load", &load, py::arg("paths"), py::arg("frame") = 1,
               py::arg("charge_property") = "charge", py::arg("type_property") = py::none(),
               "Reads one structure file, or one file per fragment, as the command line "
               "does (--frame, --charge-property, --type-property).");
    // Every argument after `fragments` is keyword-only.
    module.def("fragment", &fragment, py::arg("system"), py::arg("fragments") = py::none(),
               py::kw_only(), py::arg("names") = py::none(), py::arg("charges") = py::none(),
               py::arg("autofrag") = false, py::arg("prefrag") = py::none(),
               py::arg("bond_scale") = py::none(), py::arg("bond_tolerance") = py::none(),
               py::arg("bond_cutoff") = py::none(), py::arg("radii") = py::none(),
               py::arg("fragment_base") = 1, py::arg("guess_eem_connectivity") = false,
               "Splits a system into fragments as the command line does: one per file, "
               "explicit selections (--frag text such as 'water=1-3' or 0-based index "
               "lists), the input bond table, or bonds guessed from distances.");
}

}  // namespace tarn::python
