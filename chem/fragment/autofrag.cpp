#include "chem/fragment/autofrag.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "chem/elements.hpp"

namespace tarn::chem::fragment {

namespace {

using model::DiagnosticSeverity;

void add_diagnostic(std::vector<model::Diagnostic>& diagnostics, DiagnosticSeverity severity,
                    std::string code, std::string message) {
    model::Diagnostic diagnostic{};
    diagnostic.severity = severity;
    diagnostic.code = std::move(code);
    diagnostic.message = std::move(message);
    diagnostics.push_back(std::move(diagnostic));
}

void add_error(std::vector<model::Diagnostic>& diagnostics, std::string code,
               std::string message) {
    add_diagnostic(diagnostics, DiagnosticSeverity::Error, std::move(code), std::move(message));
}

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
    } else if (!entry.name.empty() && entry.name != group.name) {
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
// Instead of visiting all pairs, atoms are sorted into cubic cells and only
// pairs in the same or adjacent cells are examined; the bonds are then sorted
// into the order an all-pairs loop would produce them.
//
// Exactness: a pair the detector could bond has a computed distance d no
// larger than `reach` (the cutoff, or the largest threshold the present radii
// allow, whichever is smaller). The cell edge is a power of two not below
// reach * (1 + 1e-9), so scaling a coordinate to cell units is exact and two
// such atoms always land in cells at most one apart along every axis.
// Rounding in d is a few ulps and well inside the margin.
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

struct CellKey {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t z = 0;
    bool operator==(const CellKey&) const = default;
};

struct CellKeyHash {
    std::size_t operator()(const CellKey& key) const noexcept {
        std::uint64_t h = static_cast<std::uint64_t>(key.x) * 0x9E3779B97F4A7C15ULL;
        h ^= static_cast<std::uint64_t>(key.y) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(key.z) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

/// Keys beyond this are clamped; clamping keeps neighbouring cells
/// neighbours and leaves room for the +-1 of the neighbour offsets.
constexpr double kCellKeyLimit = 1152921504606846976.0;  // 2^60
constexpr std::size_t kNoCell = std::numeric_limits<std::size_t>::max();

std::int64_t cell_coordinate(double coordinate, double inverse_edge) {
    double cell = std::floor(coordinate * inverse_edge);
    if (!(cell < kCellKeyLimit)) {
        cell = kCellKeyLimit;
    } else if (cell < -kCellKeyLimit) {
        cell = -kCellKeyLimit;
    }
    return static_cast<std::int64_t>(cell);
}

/// 1 / cell edge, the edge being the smallest power of two not below
/// `reach`; 0 (one cell for everything) when the reach is beyond any grid.
double inverse_cell_edge(double reach) {
    const double target = std::max(reach * (1.0 + 1e-9), std::ldexp(1.0, -500));
    if (!(target <= std::ldexp(1.0, 1000))) {
        return 0.0;
    }
    int exponent = 0;
    const double mantissa = std::frexp(target, &exponent);
    if (mantissa == 0.5) {
        --exponent;
    }
    return std::ldexp(1.0, -exponent);
}

/// Occupied cells with their members (scan positions, ascending), and a
/// lookup from cell key to cell: a dense array over the bounding box of the
/// keys when that is no larger than a few times the atom count, a hash map
/// otherwise (sparse or far-flung systems). Memory stays linear either way.
class CellGrid {
public:
    explicit CellGrid(const std::vector<CellKey>& key_of_atom) {
        const std::size_t count = key_of_atom.size();
        std::vector<std::size_t> cell_of_atom(count);
        if (!try_dense(key_of_atom, cell_of_atom)) {
            build_hashed(key_of_atom, cell_of_atom);
        }
        start_.assign(keys_.size() + 1, 0);
        for (const std::size_t cell : cell_of_atom) {
            ++start_[cell + 1];
        }
        for (std::size_t c = 0; c < keys_.size(); ++c) {
            start_[c + 1] += start_[c];
        }
        members_.resize(count);
        std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t p = 0; p < count; ++p) {
            members_[fill[cell_of_atom[p]]++] = p;
        }
    }

    std::size_t cell_count() const { return keys_.size(); }
    const CellKey& key(std::size_t cell) const { return keys_[cell]; }
    const std::size_t* begin(std::size_t cell) const { return members_.data() + start_[cell]; }
    const std::size_t* end(std::size_t cell) const { return members_.data() + start_[cell + 1]; }

    std::size_t find(const CellKey& key) const {
        if (!dense_) {
            const auto it = hashed_.find(key);
            return it == hashed_.end() ? kNoCell : it->second;
        }
        if (key.x < low_.x || key.y < low_.y || key.z < low_.z || key.x - low_.x >= size_.x ||
            key.y - low_.y >= size_.y || key.z - low_.z >= size_.z) {
            return kNoCell;
        }
        return slot_cell_[slot(key)];
    }

private:
    std::size_t slot(const CellKey& key) const {
        return static_cast<std::size_t>(key.x - low_.x) +
               static_cast<std::size_t>(size_.x) *
                   (static_cast<std::size_t>(key.y - low_.y) +
                    static_cast<std::size_t>(size_.y) * static_cast<std::size_t>(key.z - low_.z));
    }

    bool try_dense(const std::vector<CellKey>& key_of_atom, std::vector<std::size_t>& cell_of_atom) {
        if (key_of_atom.empty()) {
            return false;
        }
        CellKey low = key_of_atom.front();
        CellKey high = low;
        for (const CellKey& key : key_of_atom) {
            low = {std::min(low.x, key.x), std::min(low.y, key.y), std::min(low.z, key.z)};
            high = {std::max(high.x, key.x), std::max(high.y, key.y), std::max(high.z, key.z)};
        }
        const CellKey size{high.x - low.x + 1, high.y - low.y + 1, high.z - low.z + 1};
        const double slots =
            static_cast<double>(size.x) * static_cast<double>(size.y) * static_cast<double>(size.z);
        if (slots > 4.0 * static_cast<double>(key_of_atom.size()) + 64.0) {
            return false;
        }
        dense_ = true;
        low_ = low;
        size_ = size;
        slot_cell_.assign(static_cast<std::size_t>(size.x * size.y * size.z), kNoCell);
        for (std::size_t p = 0; p < key_of_atom.size(); ++p) {
            std::size_t& cell = slot_cell_[slot(key_of_atom[p])];
            if (cell == kNoCell) {
                cell = keys_.size();
                keys_.push_back(key_of_atom[p]);
            }
            cell_of_atom[p] = cell;
        }
        return true;
    }

    void build_hashed(const std::vector<CellKey>& key_of_atom,
                      std::vector<std::size_t>& cell_of_atom) {
        hashed_.reserve(key_of_atom.size());
        for (std::size_t p = 0; p < key_of_atom.size(); ++p) {
            const auto [it, created] = hashed_.emplace(key_of_atom[p], keys_.size());
            if (created) {
                keys_.push_back(key_of_atom[p]);
            }
            cell_of_atom[p] = it->second;
        }
    }

    bool dense_ = false;
    CellKey low_;
    CellKey size_;
    std::vector<std::size_t> slot_cell_;
    std::unordered_map<CellKey, std::size_t, CellKeyHash> hashed_;
    std::vector<CellKey> keys_;
    std::vector<std::size_t> start_;
    std::vector<std::size_t> members_;
};

/// The unpinned atoms that can bond at all (positive radius), with what the
/// pair test needs in contiguous arrays.
struct ScanAtoms {
    std::vector<std::size_t> index;  ///< atom index, ascending
    std::vector<double> x, y, z;
    std::vector<double> radius;
    std::vector<std::uint32_t> kind;
};

ScanAtoms collect_scan_atoms(const std::vector<mol::Atom>& atoms, const std::vector<bool>& pinned,
                             const ElementKinds& kinds, const std::vector<double>& kind_radius) {
    ScanAtoms scan;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const std::uint32_t kind = kinds.kind_of_atom[i];
        if (pinned[i] || !(kind_radius[kind] > 0.0)) {
            continue;
        }
        scan.index.push_back(i);
        scan.x.push_back(atoms[i].x);
        scan.y.push_back(atoms[i].y);
        scan.z.push_back(atoms[i].z);
        scan.radius.push_back(kind_radius[kind]);
        scan.kind.push_back(kind);
    }
    return scan;
}

std::vector<DetectedPair> scan_bonds(const std::vector<mol::Atom>& atoms,
                                     const std::vector<bool>& pinned, const ElementKinds& kinds,
                                     const bond::BondDetector& detector, double cutoff) {
    std::vector<DetectedPair> pairs;
    const ThresholdBound bound(detector);
    if (!bound.any()) {
        return pairs;
    }
    std::vector<double> kind_radius(kinds.text.size());
    for (std::size_t k = 0; k < kinds.text.size(); ++k) {
        kind_radius[k] = detector.getRadius(kinds.text[k]);
    }
    const ScanAtoms scan = collect_scan_atoms(atoms, pinned, kinds, kind_radius);
    if (scan.index.size() < 2) {
        return pairs;
    }
    const double largest_radius = *std::max_element(scan.radius.begin(), scan.radius.end());
    const double reach = std::min(cutoff, bound(largest_radius + largest_radius));

    const double inverse_edge = inverse_cell_edge(reach);
    std::vector<CellKey> key_of_atom(scan.index.size());
    for (std::size_t p = 0; p < scan.index.size(); ++p) {
        key_of_atom[p] = {cell_coordinate(scan.x[p], inverse_edge),
                          cell_coordinate(scan.y[p], inverse_edge),
                          cell_coordinate(scan.z[p], inverse_edge)};
    }
    const CellGrid grid(key_of_atom);
    key_of_atom = {};

    // p < q as scan positions means index[p] < index[q]: the distance is
    // computed with the lower atom first, as the all-pairs loop does.
    const auto examine = [&](std::size_t p, std::size_t q) {
        if (p > q) {
            std::swap(p, q);
        }
        const double distance = bond::utils::calculateDistance(scan.x[p], scan.y[p], scan.z[p],
                                                               scan.x[q], scan.y[q], scan.z[q]);
        if (!(distance <= cutoff) || distance > bound(scan.radius[p] + scan.radius[q])) {
            return;
        }
        const bond::BondInfo info =
            detector.detectBond(kinds.text[scan.kind[p]], kinds.text[scan.kind[q]], distance);
        if (info.order != bond::BondOrder::None) {
            pairs.push_back({scan.index[p], scan.index[q], info.order});
        }
    };

    // Half of the 26 neighbours: those after the cell in (z, y, x) order.
    static constexpr std::int64_t kForward[13][3] = {
        {1, 0, 0},   {-1, 1, 0}, {0, 1, 0},  {1, 1, 0},  {-1, -1, 1}, {0, -1, 1}, {1, -1, 1},
        {-1, 0, 1},  {0, 0, 1},  {1, 0, 1},  {-1, 1, 1}, {0, 1, 1},   {1, 1, 1},
    };
    for (std::size_t cell = 0; cell < grid.cell_count(); ++cell) {
        const std::size_t* first = grid.begin(cell);
        const std::size_t* last = grid.end(cell);
        for (const std::size_t* a = first; a != last; ++a) {
            for (const std::size_t* b = a + 1; b != last; ++b) {
                examine(*a, *b);
            }
        }
        const CellKey& key = grid.key(cell);
        for (const auto& offset : kForward) {
            const std::size_t other =
                grid.find({key.x + offset[0], key.y + offset[1], key.z + offset[2]});
            if (other == kNoCell) {
                continue;
            }
            for (const std::size_t* a = first; a != last; ++a) {
                for (const std::size_t* b = grid.begin(other); b != grid.end(other); ++b) {
                    examine(*a, *b);
                }
            }
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const DetectedPair& a, const DetectedPair& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    return pairs;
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
    std::vector<std::int32_t> taken;
    taken.reserve(pinned_groups.size());
    for (const FragmentGroup& group : pinned_groups) {
        taken.push_back(group.id);
    }
    std::sort(taken.begin(), taken.end());
    auto next_taken = taken.begin();

    std::vector<FragmentGroup> groups = std::move(pinned_groups);
    std::vector<std::size_t> group_of_root(pinned.size(), kNoCell);
    std::int64_t candidate = first_id;
    for (std::size_t atom = 0; atom < pinned.size(); ++atom) {
        if (pinned[atom]) {
            continue;
        }
        const std::size_t root = components.find(atom);
        if (group_of_root[root] == kNoCell) {
            next_taken = std::lower_bound(next_taken, taken.end(), candidate);
            while (next_taken != taken.end() && *next_taken == candidate) {
                ++candidate;
                ++next_taken;
            }
            if (candidate > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            group_of_root[root] = groups.size();
            FragmentGroup group;
            group.id = static_cast<std::int32_t>(candidate++);
            groups.push_back(std::move(group));
        }
        groups[group_of_root[root]].atoms.push_back(atom);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const FragmentGroup& a, const FragmentGroup& b) { return a.id < b.id; });
    for (FragmentGroup& group : groups) {
        std::sort(group.atoms.begin(), group.atoms.end());
    }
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

    const std::vector<DetectedPair> pairs =
        scan_bonds(atoms, pinning.pinned, kinds, detector, options.cutoff_angstrom);
    DisjointSets components(atoms.size());
    result.bonds.reserve(pairs.size());
    for (const DetectedPair& pair : pairs) {
        components.unite(pair.begin, pair.end);
        result.bonds.push_back(make_bond(pair));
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
