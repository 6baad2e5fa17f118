#include "chem/fragment/autofrag.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "chem/bond/distance.hpp"
#include "chem/bond/neighbor_search.hpp"
#include "chem/elements.hpp"

namespace tarn::chem::fragment {

namespace {

using model::DiagnosticSeverity;

using model::add_diagnostic;
using model::add_error;

/// The 1-based number of a 0-based index in decimal; exact even for the
/// largest index, whose successor does not fit in size_t.
std::string atom_number(std::size_t index) {
    std::string text = std::to_string(index);
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return text;
        }
        *digit = '0';
    }
    return "1" + text;
}

bool is_finite_positive(double value) { return std::isfinite(value) && value > 0.0; }

/// The five option checks; every failing check is reported.
void check_options(const AutoFragmentOptions& options,
                   std::vector<model::Diagnostic>& diagnostics) {
    if (!is_finite_positive(options.cutoff_angstrom)) {
        add_error(diagnostics, "fragment.autofrag.cutoff",
                  "cutoff_angstrom must be a finite positive value");
    }
    if (!std::isfinite(options.tolerance_angstrom) || options.tolerance_angstrom < 0.0) {
        add_error(diagnostics, "fragment.autofrag.tolerance",
                  "tolerance_angstrom must be a finite non-negative value");
    }
    if (!is_finite_positive(options.single_scale)) {
        add_error(diagnostics, "fragment.autofrag.single-scale",
                  "the single-bond scale factor must be finite and positive");
    }
    if (!std::isfinite(options.resonance_scale) || !std::isfinite(options.double_scale) ||
        !std::isfinite(options.triple_scale)) {
        add_error(diagnostics, "fragment.autofrag.optional-scale",
                  "optional bond scale factors must be finite");
    }
    if (options.first_fragment_id < 1) {
        add_error(diagnostics, "fragment.autofrag.first-id",
                  "first_fragment_id must be positive");
    }
}

void check_coordinates(const std::vector<mol::Atom>& atoms,
                       std::vector<model::Diagnostic>& diagnostics) {
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const mol::Atom& atom = atoms[i];
        if (!std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z)) {
            add_error(diagnostics, "fragment.autofrag.coordinate",
                      "atom " + atom_number(i) + " has non-finite Cartesian coordinates");
        }
    }
}

/// Pinned groups in order of first appearance and the per-atom pin state.
struct Pinning {
    std::vector<FragmentGroup> groups;
    std::vector<std::int32_t> id_of_atom;  ///< 0 = not pinned (pinned ids are positive)
    std::vector<bool> pinned;
};

FragmentGroup& find_or_create_group(Pinning& pinning, std::map<std::int32_t, std::size_t>& index,
                                    const PinnedFragment& entry,
                                    std::vector<model::Diagnostic>& diagnostics) {
    const auto [it, created] = index.emplace(entry.id, pinning.groups.size());
    if (created) {
        FragmentGroup group;
        group.id = entry.id;
        group.name = entry.name;
        pinning.groups.push_back(std::move(group));
        return pinning.groups.back();
    }
    FragmentGroup& group = pinning.groups[it->second];
    if (group.name.empty()) {
        group.name = entry.name;
    } else if (entry.name != group.name) {
        add_diagnostic(diagnostics, DiagnosticSeverity::Warning, "fragment.autofrag.pinned-name",
                       "pinned fragment " + std::to_string(entry.id) +
                           " has multiple names; kept '" + group.name + "'");
    }
    return group;
}

Pinning pin_atoms(std::size_t atom_count, const std::vector<PinnedFragment>& entries,
                  std::vector<model::Diagnostic>& diagnostics) {
    Pinning pinning;
    pinning.id_of_atom.assign(atom_count, 0);
    pinning.pinned.assign(atom_count, false);
    std::map<std::int32_t, std::size_t> index;
    for (const PinnedFragment& entry : entries) {
        if (entry.id < 1) {
            add_error(diagnostics, "fragment.autofrag.pinned-id",
                      "pinned fragment identifiers must be positive");
            continue;
        }
        FragmentGroup& group = find_or_create_group(pinning, index, entry, diagnostics);
        const std::string id_text = std::to_string(entry.id);
        for (const std::size_t atom : entry.atoms) {
            if (atom >= atom_count) {
                add_error(diagnostics, "fragment.autofrag.pinned-range",
                          "pinned fragment " + id_text + " contains out-of-range atom " +
                              atom_number(atom));
            } else if (pinning.id_of_atom[atom] == 0) {
                pinning.id_of_atom[atom] = entry.id;
                pinning.pinned[atom] = true;
                group.atoms.push_back(atom);
            } else if (pinning.id_of_atom[atom] != entry.id) {
                add_error(diagnostics, "fragment.autofrag.pinned-overlap",
                          "atom " + atom_number(atom) + " is pinned to both fragment " +
                              std::to_string(pinning.id_of_atom[atom]) + " and fragment " +
                              id_text);
            }
        }
    }
    return pinning;
}

/// Atoms grouped by element text, so that each distinct text is looked up
/// in the radius table once.
struct ElementKinds {
    std::vector<std::uint32_t> kind_of_atom;
    std::vector<std::string_view> text;  ///< per kind, as stored in the atoms
};

ElementKinds classify_elements(const std::vector<mol::Atom>& atoms) {
    ElementKinds kinds;
    kinds.kind_of_atom.resize(atoms.size());
    std::unordered_map<std::string_view, std::uint32_t> index;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const std::string_view element = atoms[i].element;
        if (i > 0 && element == atoms[i - 1].element) {
            kinds.kind_of_atom[i] = kinds.kind_of_atom[i - 1];
            continue;
        }
        const auto [it, created] =
            index.emplace(element, static_cast<std::uint32_t>(kinds.text.size()));
        if (created) {
            kinds.text.push_back(element);
        }
        kinds.kind_of_atom[i] = it->second;
    }
    return kinds;
}

void warn_missing_radii(const ElementKinds& kinds, const bond::BondDetector& detector,
                        std::vector<model::Diagnostic>& diagnostics) {
    std::set<std::string> missing;
    for (const std::string_view text : kinds.text) {
        std::string symbol = elements::normalize_symbol(text);
        if (!(detector.getRadius(symbol) > 0.0)) {
            missing.insert(std::move(symbol));
        }
    }
    for (const std::string& symbol : missing) {
        add_diagnostic(diagnostics, DiagnosticSeverity::Warning, "fragment.autofrag.missing-radius",
                       "no covalent radius is available for element '" + symbol +
                           "'; its atoms cannot form detected bonds");
    }
}

// ---------------------------------------------------------------------------
// Bond scan.
//
// Every pair of unpinned atoms closer than the cutoff is put to the detector.
// Instead of visiting all pairs, atoms are sorted into the cells of a
// neighbour search and only pairs in the same or adjacent cells are examined;
// the bonds are then sorted into the order an all-pairs loop would produce
// them.
//
// Exactness: a pair the detector could bond has a computed distance d no
// larger than `reach` (the cutoff, or the largest threshold the present radii
// allow, whichever is smaller). The search radius is `reach`, so two such
// atoms always land in cells at most one apart along every axis.
// ---------------------------------------------------------------------------

struct DetectedPair {
    std::size_t begin = 0;
    std::size_t end = 0;
    bond::BondOrder order = bond::BondOrder::None;
};

/// An upper bound of every threshold the detector may compare a distance of
/// two atoms with radius sum `radius_sum` against.
class ThresholdBound {
public:
    explicit ThresholdBound(const bond::BondDetector& detector) : tolerance_(detector.tolerance) {
        for (const double scale : {detector.triple_scale, detector.double_scale,
                                   detector.resonance_scale, detector.single_scale}) {
            if (scale > 0.0) {
                scales_.push_back(scale);
            }
        }
    }

    double operator()(double radius_sum) const {
        double bound = 0.0;
        for (const double scale : scales_) {
            bound = std::max(bound, scale * radius_sum + tolerance_);
        }
        return bound + bound * 1e-12;
    }

    bool any() const { return !scales_.empty(); }

private:
    double tolerance_;
    std::vector<double> scales_;
};

/// Marks a component without a group yet.
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

/// One atom of the scan with what the pair test needs, stored contiguously
/// cell by cell.
struct ScanAtom {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double radius = 0.0;
    std::size_t index = 0;  ///< atom index in the input
    std::uint32_t kind = 0;
};

/// The unpinned atoms that can bond at all (positive radius), in index order.
std::vector<ScanAtom> collect_scan_atoms(const std::vector<mol::Atom>& atoms,
                                         const std::vector<bool>& pinned,
                                         const ElementKinds& kinds,
                                         const std::vector<double>& kind_radius) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        count += !pinned[i] && kind_radius[kinds.kind_of_atom[i]] > 0.0 ? 1 : 0;
    }
    std::vector<ScanAtom> scan;
    scan.reserve(count);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const std::uint32_t kind = kinds.kind_of_atom[i];
        if (pinned[i] || !(kind_radius[kind] > 0.0)) {
            continue;
        }
        scan.push_back({atoms[i].x, atoms[i].y, atoms[i].z, kind_radius[kind], i, kind});
    }
    return scan;
}

/// The atoms of a scan packed cell after cell on a grid whose cells are at
/// least `reach` wide, so that every pair that can bond lies in one cell or
/// in two neighbouring cells.
struct PackedScan {
    std::vector<ScanAtom> atoms;
    bond::NeighborSearch grid;
    double reach = 0.0;
    double smallest_radius = 0.0;
};

/// The scan atoms on their grid; nothing when fewer than two atoms can bond.
std::optional<PackedScan> pack_scan(const std::vector<mol::Atom>& atoms,
                                    const std::vector<bool>& pinned, const ElementKinds& kinds,
                                    const bond::BondDetector& detector,
                                    const ThresholdBound& bound, double cutoff) {
    std::vector<double> kind_radius(kinds.text.size());
    for (std::size_t k = 0; k < kinds.text.size(); ++k) {
        kind_radius[k] = detector.getRadius(kinds.text[k]);
    }
    std::vector<ScanAtom> scan = collect_scan_atoms(atoms, pinned, kinds, kind_radius);
    if (scan.size() < 2) {
        return std::nullopt;
    }
    double largest_radius = 0.0;
    double smallest_radius = std::numeric_limits<double>::infinity();
    for (const ScanAtom& atom : scan) {
        largest_radius = std::max(largest_radius, atom.radius);
        smallest_radius = std::min(smallest_radius, atom.radius);
    }
    const double reach = std::min(cutoff, bound(largest_radius + largest_radius));

    bond::NeighborSearch grid(scan, reach);
    std::vector<ScanAtom> packed;
    packed.reserve(scan.size());
    for (const std::size_t p : grid.members()) {
        packed.push_back(scan[p]);
    }
    return PackedScan{std::move(packed), std::move(grid), reach, smallest_radius};
}

/// The detector's verdict on two scan atoms, or None when they are beyond
/// the cutoff or the bound. The distance is computed exactly as the
/// all-pairs loop computes it; the bound only skips detector calls that
/// cannot succeed.
bond::BondOrder pair_order(const ScanAtom& a, const ScanAtom& b, const ElementKinds& kinds,
                           const bond::BondDetector& detector, const ThresholdBound& bound,
                           double cutoff) {
    const double distance = bond::distance(a, b);
    if (!(distance <= cutoff) || distance > bound(a.radius + b.radius)) {
        return bond::BondOrder::None;
    }
    return detector.detectBond(kinds.text[a.kind], kinds.text[b.kind], distance).order;
}

/// Every detected pair (begin < end), in the order an all-pairs loop
/// finds them.
std::vector<DetectedPair> detect_pairs(const std::vector<mol::Atom>& atoms,
                                       const std::vector<bool>& pinned, const ElementKinds& kinds,
                                       const bond::BondDetector& detector, double cutoff) {
    std::vector<DetectedPair> pairs;
    const ThresholdBound bound(detector);
    if (!bound.any()) {
        return pairs;
    }
    const std::optional<PackedScan> scan = pack_scan(atoms, pinned, kinds, detector, bound, cutoff);
    if (!scan) {
        return pairs;
    }
    const ScanAtom* base = scan->atoms.data();
    const auto examine = [&](const ScanAtom& a, const ScanAtom& b) {
        const bond::BondOrder order = pair_order(a, b, kinds, detector, bound, cutoff);
        if (order != bond::BondOrder::None) {
            pairs.push_back({std::min(a.index, b.index), std::max(a.index, b.index), order});
        }
    };
    scan->grid.for_each_cell_pair([&](std::size_t cell, std::size_t other) {
        const ScanAtom* first = base + scan->grid.offset(cell);
        const ScanAtom* last = base + scan->grid.offset(cell + 1);
        const ScanAtom* other_first = base + scan->grid.offset(other);
        const ScanAtom* other_last = base + scan->grid.offset(other + 1);
        for (const ScanAtom* a = first; a != last; ++a) {
            for (const ScanAtom* b = cell == other ? a + 1 : other_first; b != other_last; ++b) {
                examine(*a, *b);
            }
        }
    });
    std::sort(pairs.begin(), pairs.end(), [](const DetectedPair& a, const DetectedPair& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    return pairs;
}

// ---------------------------------------------------------------------------
// Components without bonds
//
// When only the components are wanted, atoms that are certainly bonded to
// each other are joined without testing them pair by pair: the grid cells
// are divided into sub-cells whose diagonal is shorter than the smallest
// distance at which any two scan atoms always bond, so all atoms of one
// sub-cell form one component. The atoms of a sub-cell (a run) are then
// tested against another run only when the two are not joined yet and their
// bounding boxes are close enough for some pair to bond; the first bonded
// pair joins them. A stack of coincident atoms, or any cell crowded with
// mutually bonded atoms, so costs time in proportion to its atom count
// instead of its pair count.
// ---------------------------------------------------------------------------

/// Sub-cell coordinates beyond this magnitude lose the precision that the
/// sub-cell guarantee relies on; such atoms form runs of their own.
constexpr double kSubCellLimit = 1099511627776.0;  // 2^40

/// Atoms of one sub-cell, contiguous in the packed scan, with their bounding
/// box and largest radius.
struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    double low[3] = {0.0, 0.0, 0.0};
    double high[3] = {0.0, 0.0, 0.0};
    double largest_radius = 0.0;
};

/// Sub-cell edge such that two atoms of one sub-cell are always bonded: its
/// diagonal stays below the smallest threshold any pair is tested against
/// (and below the cutoff), with a margin for rounding. 0 when there is none.
double guaranteed_sub_cell_edge(const bond::BondDetector& detector, double smallest_radius,
                                double cutoff) {
    double threshold = 0.0;
    for (const double scale : {detector.triple_scale, detector.double_scale,
                               detector.resonance_scale, detector.single_scale}) {
        if (scale > 0.0) {
            threshold = std::max(threshold, scale * (smallest_radius + smallest_radius) +
                                                detector.tolerance);
        }
    }
    const double edge = std::min(threshold, cutoff) * (1.0 - 1e-6) / std::sqrt(3.0);
    return std::isfinite(edge) && edge > 0.0 ? edge : 0.0;
}

/// Sorts the atoms of each cell by sub-cell and returns the runs, cell by
/// cell (`run_start[c]` is the first run of cell c).
std::vector<Run> sub_cell_runs(PackedScan& scan, double edge, std::vector<std::size_t>& run_start) {
    struct SubKey {
        bool alone = true;
        bond::CellKey key;
        std::size_t position = 0;
    };
    const double inverse_edge = edge > 0.0 ? 1.0 / edge : 0.0;
    const auto sub_key = [&](const ScanAtom& atom, std::size_t position) {
        SubKey key;
        key.position = position;
        const double fx = std::floor(atom.x * inverse_edge);
        const double fy = std::floor(atom.y * inverse_edge);
        const double fz = std::floor(atom.z * inverse_edge);
        if (inverse_edge > 0.0 && std::abs(fx) < kSubCellLimit && std::abs(fy) < kSubCellLimit &&
            std::abs(fz) < kSubCellLimit) {
            key.alone = false;
            key.key = {static_cast<std::int64_t>(fx), static_cast<std::int64_t>(fy),
                       static_cast<std::int64_t>(fz)};
        }
        return key;
    };
    std::vector<Run> runs;
    run_start.assign(scan.grid.cell_count() + 1, 0);
    std::vector<SubKey> keys;
    std::vector<ScanAtom> sorted;
    for (std::size_t cell = 0; cell < scan.grid.cell_count(); ++cell) {
        run_start[cell] = runs.size();
        const std::size_t first = scan.grid.offset(cell);
        const std::size_t last = scan.grid.offset(cell + 1);
        keys.clear();
        for (std::size_t p = first; p < last; ++p) {
            keys.push_back(sub_key(scan.atoms[p], p));
        }
        std::sort(keys.begin(), keys.end(), [](const SubKey& a, const SubKey& b) {
            if (a.alone != b.alone) {
                return b.alone;
            }
            if (!a.alone && !(a.key == b.key)) {
                return bond::cell_precedes(a.key, b.key);
            }
            return a.position < b.position;
        });
        sorted.clear();
        for (std::size_t k = 0; k < keys.size(); ++k) {
            sorted.push_back(scan.atoms[keys[k].position]);
            const bool joins = k > 0 && !keys[k].alone && !keys[k - 1].alone &&
                               keys[k].key == keys[k - 1].key;
            if (!joins) {
                runs.push_back({first + k, first + k, {}, {}, 0.0});
            }
            runs.back().end = first + k + 1;
        }
        std::copy(sorted.begin(), sorted.end(), scan.atoms.begin() + static_cast<std::ptrdiff_t>(first));
    }
    run_start[scan.grid.cell_count()] = runs.size();
    for (Run& run : runs) {
        const ScanAtom& head = scan.atoms[run.begin];
        run.low[0] = run.high[0] = head.x;
        run.low[1] = run.high[1] = head.y;
        run.low[2] = run.high[2] = head.z;
        for (std::size_t p = run.begin; p < run.end; ++p) {
            const ScanAtom& atom = scan.atoms[p];
            const double xyz[3] = {atom.x, atom.y, atom.z};
            for (int axis = 0; axis < 3; ++axis) {
                run.low[axis] = std::min(run.low[axis], xyz[axis]);
                run.high[axis] = std::max(run.high[axis], xyz[axis]);
            }
            run.largest_radius = std::max(run.largest_radius, atom.radius);
        }
    }
    return runs;
}

/// A lower bound of the distance between any atom of `a` and any of `b`.
double run_gap(const Run& a, const Run& b) {
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double gap = std::max({0.0, a.low[axis] - b.high[axis], b.low[axis] - a.high[axis]});
        sum += gap * gap;
    }
    return std::sqrt(sum) * (1.0 - 1e-9);
}

/// Joins the components of bonded atoms; records no bonds.
void join_bonded_components(const std::vector<mol::Atom>& atoms, const std::vector<bool>& pinned,
                            const ElementKinds& kinds, const bond::BondDetector& detector,
                            double cutoff, DisjointSets& components) {
    const ThresholdBound bound(detector);
    if (!bound.any()) {
        return;
    }
    std::optional<PackedScan> scan = pack_scan(atoms, pinned, kinds, detector, bound, cutoff);
    if (!scan) {
        return;
    }
    const double edge = guaranteed_sub_cell_edge(detector, scan->smallest_radius, cutoff);
    std::vector<std::size_t> run_start;
    const std::vector<Run> runs = sub_cell_runs(*scan, edge, run_start);
    const std::vector<ScanAtom>& packed = scan->atoms;
    for (const Run& run : runs) {
        for (std::size_t p = run.begin + 1; p < run.end; ++p) {
            components.unite(packed[run.begin].index, packed[p].index);
        }
    }
    const auto join_runs = [&](const Run& a, const Run& b) {
        if (components.find(packed[a.begin].index) == components.find(packed[b.begin].index) ||
            run_gap(a, b) > std::min(cutoff, bound(a.largest_radius + b.largest_radius))) {
            return;
        }
        for (std::size_t p = a.begin; p < a.end; ++p) {
            for (std::size_t q = b.begin; q < b.end; ++q) {
                if (pair_order(packed[p], packed[q], kinds, detector, bound, cutoff) !=
                    bond::BondOrder::None) {
                    components.unite(packed[p].index, packed[q].index);
                    return;
                }
            }
        }
    };
    scan->grid.for_each_cell_pair([&](std::size_t cell, std::size_t other) {
        for (std::size_t r = run_start[cell]; r < run_start[cell + 1]; ++r) {
            const std::size_t first = cell == other ? r + 1 : run_start[other];
            for (std::size_t s = first; s < run_start[other + 1]; ++s) {
                join_runs(runs[r], runs[s]);
            }
        }
    });
}

mol::Bond make_bond(const DetectedPair& pair) {
    mol::Bond bond;
    bond.begin = pair.begin;
    bond.end = pair.end;
    switch (pair.order) {
        case bond::BondOrder::Single:
            bond.order = 1;
            break;
        case bond::BondOrder::Double:
            bond.order = 2;
            break;
        case bond::BondOrder::Triple:
            bond.order = 3;
            break;
        case bond::BondOrder::Resonance:
            bond.order = 4;
            bond.type = "ar";
            break;
        case bond::BondOrder::None:
            break;
    }
    return bond;
}

}  // namespace

DisjointSets::DisjointSets(std::size_t count) : parent_(count), rank_(count, 0) {
    for (std::size_t i = 0; i < count; ++i) {
        parent_[i] = i;
    }
}

std::size_t DisjointSets::find(std::size_t element) {
    std::size_t root = element;
    while (parent_[root] != root) {
        root = parent_[root];
    }
    while (parent_[element] != root) {
        const std::size_t next = parent_[element];
        parent_[element] = root;
        element = next;
    }
    return root;
}

void DisjointSets::unite(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) {
        return;
    }
    if (rank_[a] < rank_[b]) {
        std::swap(a, b);
    }
    parent_[b] = a;
    if (rank_[a] == rank_[b]) {
        ++rank_[a];
    }
}

std::optional<std::vector<FragmentGroup>> number_components(
    std::vector<FragmentGroup> pinned_groups, const std::vector<bool>& pinned,
    DisjointSets& components, std::int32_t first_id) {
    const auto by_id = [](const FragmentGroup& a, const FragmentGroup& b) { return a.id < b.id; };
    std::vector<FragmentGroup> groups = std::move(pinned_groups);
    std::stable_sort(groups.begin(), groups.end(), by_id);
    const std::size_t pinned_count = groups.size();

    // First pass: one id per component, in order of its lowest atom, and
    // the component sizes.
    std::vector<std::size_t> group_of_root(pinned.size(), kUnset);
    std::vector<std::size_t> sizes;
    std::size_t next_pinned = 0;
    std::int64_t candidate = first_id;
    for (std::size_t atom = 0; atom < pinned.size(); ++atom) {
        if (pinned[atom]) {
            continue;
        }
        std::size_t& group = group_of_root[components.find(atom)];
        if (group == kUnset) {
            while (next_pinned < pinned_count && groups[next_pinned].id < candidate) {
                ++next_pinned;
            }
            while (next_pinned < pinned_count && groups[next_pinned].id == candidate) {
                ++candidate;
                ++next_pinned;
            }
            if (candidate > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            group = groups.size();
            FragmentGroup fresh;
            fresh.id = static_cast<std::int32_t>(candidate++);
            groups.push_back(std::move(fresh));
            sizes.push_back(0);
        }
        ++sizes[group - pinned_count];
    }
    for (std::size_t g = pinned_count; g < groups.size(); ++g) {
        groups[g].atoms.reserve(sizes[g - pinned_count]);
    }
    // Second pass: the atoms, already ascending within each component.
    for (std::size_t atom = 0; atom < pinned.size(); ++atom) {
        if (!pinned[atom]) {
            groups[group_of_root[components.find(atom)]].atoms.push_back(atom);
        }
    }
    for (std::size_t g = 0; g < pinned_count; ++g) {
        std::sort(groups[g].atoms.begin(), groups[g].atoms.end());
    }
    // Both runs are ordered by id and no id is in both.
    std::inplace_merge(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(pinned_count),
                       groups.end(), by_id);
    return groups;
}

AutoFragmentResult auto_fragment(const std::vector<mol::Atom>& atoms,
                                 bond::BondDetector& detector,
                                 const AutoFragmentOptions& options) {
    AutoFragmentResult result;
    if (atoms.empty()) {
        return result;
    }
    check_options(options, result.diagnostics);
    if (result.diagnostics.empty()) {
        check_coordinates(atoms, result.diagnostics);
    }
    if (model::has_errors(result.diagnostics)) {
        result.status = FragmentPartitionStatus::InvalidInput;
        return result;
    }

    detector.single_scale = options.single_scale;
    detector.resonance_scale = options.resonance_scale;
    detector.double_scale = options.double_scale;
    detector.triple_scale = options.triple_scale;
    detector.tolerance = options.tolerance_angstrom;

    Pinning pinning = pin_atoms(atoms.size(), options.pinned, result.diagnostics);
    if (model::has_errors(result.diagnostics)) {
        result.status = FragmentPartitionStatus::InvalidInput;
        return result;
    }

    const ElementKinds kinds = classify_elements(atoms);
    warn_missing_radii(kinds, detector, result.diagnostics);

    DisjointSets components(atoms.size());
    if (options.record_bonds) {
        const std::vector<DetectedPair> pairs =
            detect_pairs(atoms, pinning.pinned, kinds, detector, options.cutoff_angstrom);
        result.bonds.reserve(pairs.size());
        for (const DetectedPair& pair : pairs) {
            components.unite(pair.begin, pair.end);
            result.bonds.push_back(make_bond(pair));
        }
    } else {
        join_bonded_components(atoms, pinning.pinned, kinds, detector, options.cutoff_angstrom,
                               components);
    }

    std::optional<std::vector<FragmentGroup>> groups = number_components(
        std::move(pinning.groups), pinning.pinned, components, options.first_fragment_id);
    if (!groups) {
        add_error(result.diagnostics, "fragment.autofrag.id-range",
                  "automatic fragment id exceeds integer range");
        result.status = FragmentPartitionStatus::InvalidInput;
        return result;
    }

    FragmentPartitionResult partition =
        make_fragment_partition(atoms.size(), std::move(*groups), true);
    result.partition = std::move(partition.partition);
    result.diagnostics.insert(result.diagnostics.end(),
                              std::make_move_iterator(partition.diagnostics.begin()),
                              std::make_move_iterator(partition.diagnostics.end()));
    if (partition.status == FragmentPartitionStatus::InvalidInput) {
        result.status = FragmentPartitionStatus::InvalidInput;
    } else {
        result.status = result.diagnostics.empty() ? FragmentPartitionStatus::Complete
                                                   : FragmentPartitionStatus::Partial;
    }
    return result;
}

AutoFragmentResult auto_fragment(const std::vector<mol::Atom>& atoms,
                                 const AutoFragmentOptions& options) {
    bond::BondDetector detector;
    return auto_fragment(atoms, detector, options);
}

}  // namespace tarn::chem::fragment
