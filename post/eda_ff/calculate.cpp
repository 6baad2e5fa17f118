#include "post/eda_ff/calculate.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "core/memory.hpp"
#include "post/eda_ff/pair_kernel.hpp"

namespace tarn::post::eda_ff {

namespace {

using chem::forcefield::LJDistanceConvention;

using model::add_error;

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

/// Mixes the pair's distance parameter into `mixed`; returns the reason the
/// two conventions cannot be mixed by `rule`, or null.
const char* mix_distance(LJMixingRule rule, const detail::PairAtomArrays& atoms, std::size_t i,
                         std::size_t j, double& mixed) {
    const LJDistanceConvention a = atoms.convention[i];
    const LJDistanceConvention b = atoms.convention[j];
    if (rule == LJMixingRule::Auto) {
        if (a != b) {
            return "cannot auto-mix UFF x and Rmin/2 distance conventions";
        }
        rule = a == LJDistanceConvention::UffX ? LJMixingRule::UffGeometric
                                                          : LJMixingRule::RminHalfAdditive;
    }
    if (rule == LJMixingRule::UffGeometric) {
        if (a != LJDistanceConvention::UffX || b != LJDistanceConvention::UffX) {
            return "UFF geometric mixing requires UFF atomic x parameters";
        }
        mixed = uff_mixed_distance(atoms.distance[i], atoms.distance[j]);
        return nullptr;
    }
    if (a != LJDistanceConvention::RminHalf || b != LJDistanceConvention::RminHalf) {
        return "Rmin/2 additive mixing requires Rmin/2 parameters";
    }
    mixed = rmin_half_mixed_distance(atoms.distance[i], atoms.distance[j]);
    return nullptr;
}

std::string pair_text(std::size_t i, std::size_t j) {
    return atom_number(i) + " and " + atom_number(j);
}

/// The checked pair loop: evaluates every cross-fragment pair i < j in
/// order, exactly as documented, and accumulates it pair by pair. Stops at
/// the first failing pair with its diagnostic. Used when the fast loop cannot
/// run or has found a pair it cannot use.
void accumulate_pairs_checked(const detail::PairAtomArrays& atoms, const EDAFFOptions& options,
                              EDAFFResult& result) {
    const std::size_t n = result.fragment_count;
    const bool inverse_square = options.electrostatic_model == ElectrostaticModel::InverseSquare;

    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const std::size_t fa = atoms.fragment[i];
        std::size_t j = i + 1;
        while (j < atoms.size()) {
            const std::size_t fb = atoms.fragment[j];
            if (fb == fa) {
                j = atoms.run_end[j];
                continue;
            }
            const double dx = atoms.x[i] - atoms.x[j];
            const double dy = atoms.y[i] - atoms.y[j];
            const double dz = atoms.z[i] - atoms.z[j];
            const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (!std::isfinite(r) || r <= std::numeric_limits<double>::epsilon()) {
                add_error(result.diagnostics, "eda_ff.zero-distance",
                          "cross-fragment atoms " + pair_text(i, j) +
                              " have zero or invalid separation");
                result.status = EDAFFStatus::InvalidInput;
                return;
            }

            double mixed_distance = 0.0;
            if (const char* reason =
                    mix_distance(options.mixing_rule, atoms, i, j, mixed_distance)) {
                add_error(result.diagnostics, "eda_ff.lj-convention",
                          "atoms " + pair_text(i, j) + ": " + reason);
                result.status = EDAFFStatus::InvalidInput;
                return;
            }

            const double e_elec =
                pair_electrostatic(atoms.charge[i] * atoms.charge[j], r, inverse_square);
            const double eps = pair_well_depth(atoms.epsilon[i], atoms.epsilon[j]);
            const double t = std::pow(mixed_distance / r, 6.0);
            const double e_rep = pair_repulsion(eps, t);
            const double e_disp = pair_dispersion(eps, t);
            if (!std::isfinite(e_elec) || !std::isfinite(e_rep) || !std::isfinite(e_disp)) {
                add_error(result.diagnostics, "eda_ff.nonfinite-energy",
                          "atoms " + pair_text(i, j) +
                              " produced a non-finite interaction energy");
                result.status = EDAFFStatus::InvalidInput;
                return;
            }

            const EnergyComponents c{e_elec, e_rep, e_disp};
            const EnergyComponents half{0.5 * e_elec, 0.5 * e_rep, 0.5 * e_disp};
            result.fragment_pairs[fa * n + fb] += c;
            result.fragment_pairs[fb * n + fa] += c;
            result.atom_contributions[i] += half;
            result.atom_contributions[j] += half;
            result.total += c;
            if (options.keep_atom_pairs) {
                result.atom_pairs.push_back({i, j, fa, fb, r, c});
            }
            ++j;
        }
    }
}

/// Sizes `table` to `count` zeroed entries. A table of many fragments is the
/// largest thing a run holds (n x n entries); its memory is first reserved
/// and marked for transparent huge pages, so that filling it and later passes
/// over it take fewer page faults and TLB misses. Where the kernel declines
/// the advice, nothing changes but the speed.
void assign_zeroed(std::vector<EnergyComponents>& table, std::size_t count) {
    const std::size_t bytes = count * sizeof(EnergyComponents);
    if (bytes >= 2 * core::kHugePageBytes && table.capacity() < count) {
        table = {};
        table.reserve(count);
        core::advise_huge_pages(table.data(), bytes);
    }
    table.assign(count, EnergyComponents{});
}

/// Zeroes the sums and empties the pair list (keeping its room) after the
/// fast loop gave up.
void clear_sums(EDAFFResult& result) {
    std::fill(result.fragment_pairs.begin(), result.fragment_pairs.end(), EnergyComponents{});
    std::fill(result.atom_contributions.begin(), result.atom_contributions.end(),
              EnergyComponents{});
    result.total = EnergyComponents{};
    result.atom_pairs.clear();
}

}  // namespace

EDAFFResult calculate(const std::vector<EDAFFAtom>& atoms,
                      const chem::fragment::FragmentPartition& partition,
                      const EDAFFOptions& options) {
    return calculate(atoms, partition, options, detail::default_thread_count());
}

EDAFFResult calculate(const std::vector<EDAFFAtom>& atoms,
                      const chem::fragment::FragmentPartition& partition,
                      const EDAFFOptions& options, std::size_t thread_count) {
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
    assign_zeroed(result.fragment_pairs, n * n);
    result.atom_contributions.assign(atoms.size(), EnergyComponents{});
    const detail::PairAtomArrays packed =
        detail::pack_pair_atoms(atoms, partition.fragment_index_by_atom, n);
    if (options.keep_atom_pairs) {
        // Only cross-fragment pairs are recorded; reserving for all m(m-1)/2
        // pairs would ask a large molecule with a small ligand for memory it
        // never uses.
        result.atom_pairs.reserve(packed.cross_pairs);
    }

    detail::PairMixing mixing{};
    if (detail::uniform_mixing(packed, options.mixing_rule, mixing) &&
        detail::run_pair_kernel(packed, mixing, options.electrostatic_model,
                                options.keep_atom_pairs, thread_count, result)) {
        result.status = EDAFFStatus::Complete;
        return result;
    }
    clear_sums(result);
    accumulate_pairs_checked(packed, options, result);
    if (result.status == EDAFFStatus::InvalidInput) {
        return result;
    }
    result.status = EDAFFStatus::Complete;
    return result;
}

}  // namespace tarn::post::eda_ff
