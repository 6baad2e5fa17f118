// Fuzz target of the atom-type rule reader (assign_AT.dat style). Checked:
// each kept rule has a type, a header line inside the text and lines in
// file order, finite charges, known elements, valid bond orders and finite
// ordered ranges; diagnostics are located one-liners; the status follows
// the rules and diagnostics. Every rule is then matched against every atom
// of a small fixed molecule, which must neither crash nor match an atom
// outside the molecule.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chem/elements.hpp"
#include "chem/forcefield/atom_type_rules.hpp"
#include "chem/mol/molecule.hpp"
#include "fuzz/fuzz_check.hpp"
#include "model/diagnostic.hpp"

namespace ff = tarn::chem::forcefield;
namespace mol = tarn::chem::mol;
using tarn::model::DiagnosticSeverity;

namespace {

const std::string kSource = "fuzz.rules";

bool known_element(const std::string& symbol) {
    return tarn::chem::elements::atomic_number_from_symbol(symbol).has_value();
}

bool valid_range(const ff::NumericRange& range) {
    return std::isfinite(range.minimum) && std::isfinite(range.maximum) &&
           range.minimum <= range.maximum;
}

void check_rule(const ff::AtomTypeRule& rule, std::size_t lines) {
    FUZZ_CHECK(!rule.type.empty());
    FUZZ_CHECK(rule.source == kSource);
    FUZZ_CHECK(rule.line >= 1 && rule.line <= lines);
    FUZZ_CHECK(!rule.charge || std::isfinite(*rule.charge));
    FUZZ_CHECK(!rule.nbond || *rule.nbond >= 0);
    FUZZ_CHECK(!rule.element || known_element(*rule.element));
    for (const ff::BondRequirement& r : rule.bond_requirements) {
        FUZZ_CHECK(r.order == ff::kAnyBondOrder || r.order == ff::kAromaticBondOrder ||
                   r.order > 0);
        FUZZ_CHECK(known_element(r.element));
    }
    for (const ff::DistanceRequirement& r : rule.distance_requirements) {
        FUZZ_CHECK(valid_range(r.range));
        FUZZ_CHECK(known_element(r.element));
    }
    for (const ff::CentralAngleRequirement& r : rule.central_angle_requirements) {
        FUZZ_CHECK(valid_range(r.range));
        FUZZ_CHECK(known_element(r.element1) && known_element(r.element2));
    }
    for (const ff::TerminalAngleRequirement& r : rule.terminal_angle_requirements) {
        FUZZ_CHECK(valid_range(r.range));
        FUZZ_CHECK(known_element(r.element1) && known_element(r.element2));
    }
}

ff::LJTableParseStatus expected_status(const ff::AtomTypeRuleSet& set) {
    if (set.rules.empty()) {
        return ff::LJTableParseStatus::Failed;
    }
    for (const auto& d : set.diagnostics) {
        if (d.severity == DiagnosticSeverity::Error || d.severity == DiagnosticSeverity::Warning) {
            return ff::LJTableParseStatus::WithIssues;
        }
    }
    return ff::LJTableParseStatus::Clean;
}

mol::Atom atom(const char* element, double x, double y, double z) {
    mol::Atom a;
    a.element = element;
    a.x = x;
    a.y = y;
    a.z = z;
    return a;
}

mol::Bond bond(std::size_t begin, std::size_t end, std::int32_t order, const char* type) {
    mol::Bond b;
    b.begin = begin;
    b.end = end;
    b.order = order;
    b.type = type;
    return b;
}

/// Methanol next to a water, a C=N fragment and an aromatic C-C bond: enough
/// elements, bond orders and angles for most rules to get past their first
/// test. Two atoms sit on top of each other to reach the zero-length angle.
mol::Molecule test_molecule() {
    mol::Molecule m;
    m.atoms = {atom("C", 0.0, 0.0, 0.0),    atom("O", 1.43, 0.0, 0.0),
               atom("H", -0.36, 1.03, 0.0), atom("H", -0.36, -0.51, 0.89),
               atom("H", -0.36, -0.51, -0.89), atom("H", 1.75, 0.9, 0.0),
               atom("O", 4.0, 0.0, 0.0),    atom("H", 4.6, 0.76, 0.0),
               atom("H", 4.6, -0.76, 0.0),  atom("N", 0.0, 0.0, 1.3),
               atom("c", -1.4, 0.0, 0.0),   atom("H", -1.4, 0.0, 0.0)};
    m.bonds = {bond(0, 1, 1, "1"), bond(0, 2, 1, "1"),  bond(0, 3, 1, "1"),
               bond(0, 4, 1, "1"), bond(1, 5, 1, "1"),  bond(6, 7, 1, "1"),
               bond(6, 8, 1, "1"), bond(0, 9, 2, "2"),  bond(0, 10, 4, "ar"),
               bond(10, 11, 1, "1")};
    mol::Bond loose = bond(6, 9, 1, "nc");
    loose.connected = false;
    m.bonds.push_back(loose);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    static const mol::Molecule molecule = test_molecule();
    static const ff::RuleAdjacency adjacency =
        ff::build_rule_adjacency(molecule.atoms.size(), molecule.bonds);

    const auto text = tarn::fuzz::as_text(data, size);
    const std::size_t lines = tarn::fuzz::line_count(text);
    const ff::AtomTypeRuleSet set = ff::parse_atom_type_rules(text, kSource);

    std::uint64_t previous_line = 0;
    for (const ff::AtomTypeRule& rule : set.rules) {
        check_rule(rule, lines);
        FUZZ_CHECK(rule.line > previous_line);
        previous_line = rule.line;
    }
    for (const auto& d : set.diagnostics) {
        FUZZ_CHECK(tarn::fuzz::single_line(d.message));
        FUZZ_CHECK(std::string_view(d.message).substr(0, kSource.size() + 1) == kSource + ":");
        FUZZ_CHECK(!d.code.empty());
    }
    FUZZ_CHECK(set.status == expected_status(set));
    FUZZ_CHECK(set.status != ff::LJTableParseStatus::Failed ||
               tarn::model::has_errors(set.diagnostics));

    for (const ff::AtomTypeRule& rule : set.rules) {
        for (std::size_t i = 0; i < molecule.atoms.size(); ++i) {
            (void)ff::rule_matches(rule, i, molecule, adjacency);
        }
        FUZZ_CHECK(!ff::rule_matches(rule, molecule.atoms.size(), molecule, adjacency));
    }
    return 0;
}
