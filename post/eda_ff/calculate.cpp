#include "post/eda_ff/calculate.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace tarn::post::eda_ff {

namespace {

using chem::forcefield::LJDistanceConvention;

constexpr double kAngstromPerBohr = 0.529177210903;
constexpr double kKJPerMolPerHartree = 2625.5;
constexpr double kKJPerKcal = 4.184;

void add_error(std::vector<model::Diagnostic>& diagnostics, std::string code,
               std::string message) {
    model::Diagnostic diagnostic{};
    diagnostic.severity = model::DiagnosticSeverity::Error;
    diagnostic.code = std::move(code);
    diagnostic.message = std::move(message);
    diagnostics.push_back(std::move(diagnostic));
}

std::string atom_number(std::size_t index) { return std::to_string(index + 1); }

void check_options_and_partition(std::size_t atom_count,
                                 const chem::fragment::FragmentPartition& partition,
                                 const EDAFFOptions& options,
                                 std::vector<model::Diagnostic>& diagnostics) {
    if (static_cast<std::int32_t>(options.electrostatic_model) < 0 ||
        static_cast<std::int32_t>(options.electrostatic_model) > 1) {
        add_error(diagnostics, "eda_ff.electrostatic-model", "unknown electrostatic model");
    }
    if (static_cast<std::int32_t>(options.mixing_rule) < 0 ||
        static_cast<std::int32_t>(options.mixing_rule) > 2) {
        add_error(diagnostics, "eda_ff.lj-mixing-rule", "unknown Lennard-Jones mixing rule");
    }
    if (partition.groups.size() < 2) {
        add_error(diagnostics, "eda_ff.fragment-count", "EDA-FF requires at least two fragments");
    }
    if (partition.fragment_index_by_atom.size() != atom_count) {
        add_error(diagnostics, "eda_ff.partition-size",
                  "fragment_index_by_atom must contain one entry per atom");
    }
}

bool has_valid_atom_data(const EDAFFAtom& atom) {
    const double values[] = {atom.x, atom.y, atom.z, atom.charge, atom.lj.distance,
                             atom.lj.epsilon};
    for (const double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return atom.lj.distance >= 0.0 && atom.lj.epsilon >= 0.0;
}

void check_atoms(const std::vector<EDAFFAtom>& atoms,
                 const chem::fragment::FragmentPartition& partition,
                 std::vector<model::Diagnostic>& diagnostics) {
    const auto& index_by_atom = partition.fragment_index_by_atom;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const EDAFFAtom& atom = atoms[i];
        if (!has_valid_atom_data(atom)) {
            add_error(diagnostics, "eda_ff.atom-data",
                      "atom " + atom_number(i) +
                          " has invalid coordinates, charge, or LJ parameters");
        }
        if (atom.atom_type.empty() && atom.lj.type.empty()) {
            add_error(diagnostics, "eda_ff.atom-type",
                      "atom " + atom_number(i) + " has no resolved Lennard-Jones atom type");
        }
        if (i < index_by_atom.size() && index_by_atom[i] >= partition.groups.size()) {
            add_error(diagnostics, "eda_ff.unassigned-atom",
                      "atom " + atom_number(i) + " is not assigned to a valid fragment");
        }
    }
}

/// The numbers the pair loop reads, packed per atom so the inner loop walks
/// a compact array instead of the string-laden input records.
struct PairAtom {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double charge = 0.0;
    double distance = 0.0;
    double epsilon = 0.0;
    LJDistanceConvention convention = LJDistanceConvention::RminHalf;
    std::size_t fragment = 0;
};

std::vector<PairAtom> pack_pair_atoms(const std::vector<EDAFFAtom>& atoms,
                                      const std::vector<std::size_t>& index_by_atom) {
    std::vector<PairAtom> packed(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const EDAFFAtom& atom = atoms[i];
        packed[i] = {atom.x,          atom.y,         atom.z,
                     atom.charge,     atom.lj.distance, atom.lj.epsilon,
                     atom.lj.convention, index_by_atom[i]};
    }
    return packed;
}

/// run_end[j] is one past the last atom of the run of consecutive atoms that
/// share atom j's fragment. The pair loop jumps over such runs when they
/// belong to the fragment of atom i, so a large fragment stored in one block
/// costs nothing against itself.
std::vector<std::size_t> fragment_run_ends(const std::vector<PairAtom>& atoms) {
    std::vector<std::size_t> run_end(atoms.size());
    for (std::size_t j = atoms.size(); j-- > 0;) {
        const bool run_continues =
            j + 1 < atoms.size() && atoms[j + 1].fragment == atoms[j].fragment;
        run_end[j] = run_continues ? run_end[j + 1] : j + 1;
    }
    return run_end;
}

/// Number of atom pairs whose atoms lie in different fragments: the sum over
/// fragment pairs a < b of size(a) * size(b). Every index is below
/// fragment_count (checked before).
std::size_t count_cross_fragment_pairs(const std::vector<std::size_t>& index_by_atom,
                                       std::size_t fragment_count) {
    std::vector<std::size_t> sizes(fragment_count, 0);
    for (const std::size_t fragment : index_by_atom) {
        ++sizes[fragment];
    }
    std::size_t pairs = 0;
    std::size_t atoms_before = 0;
    for (const std::size_t size : sizes) {
        pairs += size * atoms_before;
        atoms_before += size;
    }
    return pairs;
}

/// Mixes the pair's distance parameter into `mixed`; returns the reason the
/// two conventions cannot be mixed by `rule`, or null.
const char* mix_distance(LJMixingRule rule, const PairAtom& a, const PairAtom& b,
                         double& mixed) {
    if (rule == LJMixingRule::Auto) {
        if (a.convention != b.convention) {
            return "cannot auto-mix UFF x and Rmin/2 distance conventions";
        }
        rule = a.convention == LJDistanceConvention::UffX ? LJMixingRule::UffGeometric
                                                          : LJMixingRule::RminHalfAdditive;
    }
    if (rule == LJMixingRule::UffGeometric) {
        if (a.convention != LJDistanceConvention::UffX ||
            b.convention != LJDistanceConvention::UffX) {
            return "UFF geometric mixing requires UFF atomic x parameters";
        }
        mixed = std::sqrt(a.distance * b.distance);
        return nullptr;
    }
    if (a.convention != LJDistanceConvention::RminHalf ||
        b.convention != LJDistanceConvention::RminHalf) {
        return "Rmin/2 additive mixing requires Rmin/2 parameters";
    }
    mixed = a.distance + b.distance;
    return nullptr;
}

std::string pair_text(std::size_t i, std::size_t j) {
    return atom_number(i) + " and " + atom_number(j);
}

/// The pair loop: evaluates every cross-fragment pair i < j in order and
/// accumulates it. Stops at the first failing pair with its diagnostic.
void accumulate_pairs(const std::vector<PairAtom>& atoms, const EDAFFOptions& options,
                      EDAFFResult& result) {
    const std::size_t n = result.fragment_count;
    const std::vector<std::size_t> run_end = fragment_run_ends(atoms);
    const bool coulomb = options.electrostatic_model == ElectrostaticModel::Coulomb;

    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const PairAtom& a = atoms[i];
        std::size_t j = i + 1;
        while (j < atoms.size()) {
            const PairAtom& b = atoms[j];
            if (b.fragment == a.fragment) {
                j = run_end[j];
                continue;
            }
            const double dx = a.x - b.x;
            const double dy = a.y - b.y;
            const double dz = a.z - b.z;
            const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (!std::isfinite(r) || r <= std::numeric_limits<double>::epsilon()) {
                add_error(result.diagnostics, "eda_ff.zero-distance",
                          "cross-fragment atoms " + pair_text(i, j) +
                              " have zero or invalid separation");
                result.status = EDAFFStatus::InvalidInput;
                return;
            }

            double mixed_distance = 0.0;
            if (const char* reason = mix_distance(options.mixing_rule, a, b, mixed_distance)) {
                add_error(result.diagnostics, "eda_ff.lj-convention",
                          "atoms " + pair_text(i, j) + ": " + reason);
                result.status = EDAFFStatus::InvalidInput;
                return;
            }

            const double d = r / kAngstromPerBohr;
            const double e_elec = coulomb ? a.charge * b.charge / d * kKJPerMolPerHartree
                                          : a.charge * b.charge / (d * d) * kKJPerMolPerHartree;
            const double eps = std::sqrt(a.epsilon * b.epsilon) * kKJPerKcal;
            const double t = std::pow(mixed_distance / r, 6.0);
            const double e_rep = eps * t * t;
            const double e_disp = -2.0 * eps * t;
            if (!std::isfinite(e_elec) || !std::isfinite(e_rep) || !std::isfinite(e_disp)) {
                add_error(result.diagnostics, "eda_ff.nonfinite-energy",
                          "atoms " + pair_text(i, j) +
                              " produced a non-finite interaction energy");
                result.status = EDAFFStatus::InvalidInput;
                return;
            }

            const EnergyComponents c{e_elec, e_rep, e_disp};
            const EnergyComponents half{0.5 * e_elec, 0.5 * e_rep, 0.5 * e_disp};
            result.fragment_pairs[a.fragment * n + b.fragment] += c;
            result.fragment_pairs[b.fragment * n + a.fragment] += c;
            result.atom_contributions[i] += half;
            result.atom_contributions[j] += half;
            result.total += c;
            if (options.keep_atom_pairs) {
                result.atom_pairs.push_back({i, j, a.fragment, b.fragment, r, c});
            }
            ++j;
        }
    }
}

}  // namespace

EDAFFResult calculate(const std::vector<EDAFFAtom>& atoms,
                      const chem::fragment::FragmentPartition& partition,
                      const EDAFFOptions& options) {
    EDAFFResult result;
    if (atoms.empty()) {
        return result;
    }

    check_options_and_partition(atoms.size(), partition, options, result.diagnostics);
    check_atoms(atoms, partition, result.diagnostics);
    if (!result.diagnostics.empty()) {
        result.status = EDAFFStatus::InvalidInput;
        return result;
    }

    const std::size_t n = partition.groups.size();
    result.fragment_count = n;
    result.fragment_pairs.assign(n * n, EnergyComponents{});
    result.atom_contributions.assign(atoms.size(), EnergyComponents{});
    if (options.keep_atom_pairs) {
        // Only cross-fragment pairs are recorded; reserving for all m(m-1)/2
        // pairs would ask a large molecule with a small ligand for memory it
        // never uses.
        result.atom_pairs.reserve(
            count_cross_fragment_pairs(partition.fragment_index_by_atom, n));
    }

    accumulate_pairs(pack_pair_atoms(atoms, partition.fragment_index_by_atom), options,
                     result);
    if (result.status == EDAFFStatus::InvalidInput) {
        return result;
    }
    result.status = EDAFFStatus::Complete;
    return result;
}

}  // namespace tarn::post::eda_ff
