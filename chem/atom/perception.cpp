#include "chem/atom/perception.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "chem/elements.hpp"
#include "core/text.hpp"

namespace tarn::chem::atom {

namespace {

using detail::Edge;
using detail::Graph;
using detail::otherEnd;

/// Neighbour tests one simple-cycle enumeration may make. The size and count
/// limits bound the result; this bounds the search itself on dense ring
/// systems where long paths rarely close.
constexpr std::size_t kCycleSearchWorkLimit = 50'000'000;

constexpr int kB = 5;
constexpr int kC = 6;
constexpr int kN = 7;
constexpr int kO = 8;
constexpr int kP = 15;
constexpr int kS = 16;
constexpr int kAs = 33;
constexpr int kSe = 34;

struct GraphBuild {
    Graph graph;
    bool failed = false;
    bool had_warnings = false;
    bool from_geometry = false;
};

std::string normalizedElement(const std::string& text) {
    return elements::normalize_symbol(text);
}

int atomicNumberOf(const std::string& element) {
    return elements::atomic_number_from_symbol(element).value_or(0);
}

void indexIncidentEdges(Graph& graph, std::size_t atom_count) {
    graph.incident_edges.assign(atom_count, {});
    for (std::size_t e = 0; e < graph.edges.size(); ++e) {
        graph.incident_edges[graph.edges[e].bond.begin].push_back(e);
        graph.incident_edges[graph.edges[e].bond.end].push_back(e);
    }
}

void sortEdges(std::vector<Edge>& edges) {
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        return a.bond.begin != b.bond.begin ? a.bond.begin < b.bond.begin
                                            : a.bond.end < b.bond.end;
    });
}

GraphBuild normalizeExternalBonds(std::size_t atom_count, const std::vector<mol::Bond>& bonds,
                                  std::vector<std::string>& warnings) {
    GraphBuild build;
    std::map<std::pair<std::size_t, std::size_t>, mol::Bond> kept;
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        mol::Bond bond = bonds[k];
        if (!bond.connected) {
            continue;
        }
        const std::string index = std::to_string(k);
        if (bond.begin >= atom_count || bond.end >= atom_count) {
            warnings.push_back("Bond " + index + " references an atom outside the molecule");
            build.had_warnings = true;
            continue;
        }
        if (bond.begin == bond.end) {
            warnings.push_back("Bond " + index + " is a self bond");
            build.had_warnings = true;
            continue;
        }
        if (bond.begin > bond.end) {
            std::swap(bond.begin, bond.end);
        }
        if (!mol::isAromaticBond(bond) && (bond.order < 1 || bond.order > 3)) {
            warnings.push_back("Bond " + index + " has unsupported order " +
                               std::to_string(bond.order) + "; treating it as a single bond");
            build.had_warnings = true;
            bond.order = 1;
        }
        const auto key = std::make_pair(bond.begin, bond.end);
        auto found = kept.find(key);
        if (found == kept.end()) {
            kept.emplace(key, std::move(bond));
            continue;
        }
        warnings.push_back("Duplicate bond between atoms " + std::to_string(bond.begin) + " and " +
                           std::to_string(bond.end) + "; keeping the strongest representation");
        build.had_warnings = true;
        const int kept_order = found->second.order;
        if (bond.order == 4 || (kept_order < bond.order && kept_order != 4)) {
            found->second = std::move(bond);
        }
    }
    for (auto& [key, bond] : kept) {
        Edge edge;
        edge.order = bond.order;
        edge.aromatic = mol::isAromaticBond(bond);
        edge.bond = std::move(bond);
        build.graph.edges.push_back(std::move(edge));
    }
    sortEdges(build.graph.edges);
    indexIncidentEdges(build.graph, atom_count);
    return build;
}

GraphBuild perceiveGraph(const std::vector<mol::Atom>& atoms,
                         const bond::BondPerceptionOptions& options,
                         std::vector<std::string>& warnings) {
    GraphBuild build;
    build.from_geometry = true;
    std::vector<bond::Atom3D> points;
    points.reserve(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const mol::Atom& atom = atoms[i];
        if (!std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z)) {
            warnings.push_back("Atom " + std::to_string(i) +
                               " has non-finite Cartesian coordinates");
            build.failed = true;
        }
        points.push_back({atom.element, atom.x, atom.y, atom.z});
    }
    if (build.failed) {
        return build;
    }
    bond::BondPerceptionOptions with_orders = options;
    with_orders.assign_bond_orders = true;
    bond::detail::SparseBondPerception perceived =
        bond::detail::perceiveBondsSparse(points, with_orders);
    for (std::string& warning : perceived.warnings) {
        warnings.push_back(std::move(warning));
    }
    if (perceived.status == bond::BondPerceptionStatus::InvalidInput) {
        build.failed = true;
        return build;
    }
    const auto status_value = static_cast<std::int32_t>(perceived.status);
    if (status_value < 0 || status_value > 4) {
        warnings.push_back("Bond perception completed with status: " +
                           bond::bondPerceptionStatusName(perceived.status));
        build.had_warnings = true;
    }
    for (const bond::PerceivedBond& perceived_bond : perceived.bonds) {
        Edge edge;
        edge.bond.begin = static_cast<std::size_t>(perceived_bond.begin);
        edge.bond.end = static_cast<std::size_t>(perceived_bond.end);
        edge.bond.order = perceived_bond.order;
        if (edge.bond.order < 1 || edge.bond.order > 3) {
            edge.bond.order = 1;
            build.had_warnings = true;
        }
        edge.order = edge.bond.order;
        build.graph.edges.push_back(std::move(edge));
    }
    sortEdges(build.graph.edges);
    indexIncidentEdges(build.graph, atoms.size());
    return build;
}

GraphBuild makeGraph(const std::vector<mol::Atom>& atoms, const std::vector<mol::Bond>& bonds,
                     const AtomPerceptionOptions& options, std::vector<std::string>& warnings) {
    bool use_input = options.bond_source == BondSource::InputBonds;
    if (options.bond_source == BondSource::Auto) {
        use_input = std::any_of(bonds.begin(), bonds.end(),
                                [](const mol::Bond& bond) { return bond.connected; });
    }
    if (use_input) {
        return normalizeExternalBonds(atoms.size(), bonds, warnings);
    }
    return perceiveGraph(atoms, options.bond_perception, warnings);
}

/// Ring edges are exactly the edges that are not bridges.
void markRingEdges(Graph& graph) {
    const std::size_t n = graph.incident_edges.size();
    constexpr std::size_t kUnvisited = static_cast<std::size_t>(-1);
    std::vector<std::size_t> discovery(n, kUnvisited);
    std::vector<std::size_t> low(n, 0);
    for (Edge& edge : graph.edges) {
        edge.ring = true;
    }
    struct Frame {
        std::size_t atom;
        std::size_t parent_edge;
        std::size_t cursor;
    };
    std::size_t time = 0;
    for (std::size_t root = 0; root < n; ++root) {
        if (discovery[root] != kUnvisited) {
            continue;
        }
        std::vector<Frame> stack{{root, kUnvisited, 0}};
        discovery[root] = low[root] = time++;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const auto& incident = graph.incident_edges[frame.atom];
            if (frame.cursor < incident.size()) {
                const std::size_t e = incident[frame.cursor++];
                if (e == frame.parent_edge) {
                    continue;
                }
                const std::size_t next = otherEnd(graph.edges[e], frame.atom);
                if (discovery[next] == kUnvisited) {
                    discovery[next] = low[next] = time++;
                    stack.push_back({next, e, 0});
                } else {
                    low[frame.atom] = std::min(low[frame.atom], discovery[next]);
                }
                continue;
            }
            const Frame done = frame;
            stack.pop_back();
            if (!stack.empty()) {
                const std::size_t parent = stack.back().atom;
                low[parent] = std::min(low[parent], low[done.atom]);
                if (low[done.atom] > discovery[parent]) {
                    graph.edges[done.parent_edge].ring = false;
                }
            }
        }
    }
}

/// Marks the atoms of every ring-edge component that is one simple cycle
/// (each of its atoms has exactly two ring edges) with the cycle's atom
/// count, and returns which atoms those are. Such a cycle is the only ring
/// through its atoms, so no path search is needed for its edges; a large
/// macrocycle would otherwise cost a search the length of the ring per edge.
std::vector<char> markSimpleCycles(const Graph& graph, std::vector<int>& sizes) {
    const std::size_t n = graph.incident_edges.size();
    std::vector<int> ring_degree(n, 0);
    for (const Edge& edge : graph.edges) {
        if (edge.ring) {
            ring_degree[edge.bond.begin] += 1;
            ring_degree[edge.bond.end] += 1;
        }
    }
    std::vector<char> seen(n, 0);
    std::vector<char> in_simple_cycle(n, 0);
    std::vector<std::size_t> component;
    for (std::size_t start = 0; start < n; ++start) {
        if (seen[start] || ring_degree[start] == 0) {
            continue;
        }
        component.assign(1, start);
        seen[start] = 1;
        bool simple = true;
        for (std::size_t head = 0; head < component.size(); ++head) {
            const std::size_t u = component[head];
            simple = simple && ring_degree[u] == 2;
            for (std::size_t e : graph.incident_edges[u]) {
                const std::size_t v = otherEnd(graph.edges[e], u);
                if (graph.edges[e].ring && !seen[v]) {
                    seen[v] = 1;
                    component.push_back(v);
                }
            }
        }
        if (simple) {
            for (std::size_t atom : component) {
                sizes[atom] = static_cast<int>(component.size());
                in_simple_cycle[atom] = 1;
            }
        }
    }
    return in_simple_cycle;
}

std::vector<int> smallestRingSizes(const Graph& graph) {
    const std::size_t n = graph.incident_edges.size();
    std::vector<int> sizes(n, 0);
    const std::vector<char> in_simple_cycle = markSimpleCycles(graph, sizes);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> parent(n, kNone);
    std::vector<int> depth(n, 0);
    std::vector<std::size_t> touched;
    for (std::size_t e = 0; e < graph.edges.size(); ++e) {
        const Edge& edge = graph.edges[e];
        if (!edge.ring || in_simple_cycle[edge.bond.begin]) {
            continue;
        }
        const std::size_t from = edge.bond.begin;
        const std::size_t to = edge.bond.end;
        // Every atom ends with the size of the shortest cycle through one of
        // its own ring edges, so a search only has to look for a ring smaller
        // than what both ends already have. Three atoms is the smallest ring.
        const int bound = sizes[from] > 0 && sizes[to] > 0 ? std::max(sizes[from], sizes[to])
                                                          : std::numeric_limits<int>::max();
        if (bound <= 3) {
            continue;
        }
        std::vector<std::size_t> queue{from};
        parent[from] = from;
        depth[from] = 0;
        touched.assign(1, from);
        bool found = false;
        for (std::size_t head = 0; head < queue.size() && !found; ++head) {
            const std::size_t u = queue[head];
            if (depth[u] + 2 >= bound) {
                break;  // any ring found from here on has at least `bound` atoms
            }
            for (std::size_t f : graph.incident_edges[u]) {
                if (f == e || !graph.edges[f].ring) {
                    continue;
                }
                const std::size_t v = otherEnd(graph.edges[f], u);
                if (parent[v] != kNone) {
                    continue;
                }
                parent[v] = u;
                depth[v] = depth[u] + 1;
                touched.push_back(v);
                if (v == to) {
                    found = true;
                    break;
                }
                queue.push_back(v);
            }
        }
        if (found) {
            std::vector<std::size_t> path{to};
            while (path.back() != from) {
                path.push_back(parent[path.back()]);
            }
            const int size = static_cast<int>(path.size());
            for (std::size_t atom : path) {
                if (sizes[atom] == 0 || size < sizes[atom]) {
                    sizes[atom] = size;
                }
            }
        }
        for (std::size_t atom : touched) {
            parent[atom] = kNone;
        }
    }
    return sizes;
}

/// Each simple cycle over ring edges of at most `max_size` atoms, once, from
/// its lowest-index atom; stops after `max_count` cycles. Returns true when
/// the limit stopped it.
bool enumerateCycles(const Graph& graph, std::size_t max_size, std::size_t max_count,
                     std::vector<RingInfo>& rings) {
    const std::size_t n = graph.incident_edges.size();
    constexpr std::size_t kFar = static_cast<std::size_t>(-1);
    std::vector<std::size_t> distance(n, kFar);
    std::vector<char> on_path(n, 0);
    std::size_t work = 0;
    struct Frame {
        std::size_t atom;
        std::size_t cursor;
    };
    for (std::size_t s = 0; s < n; ++s) {
        // Ring-edge distances to s among atoms >= s, to skip paths that can
        // no longer close within max_size atoms.
        std::vector<std::size_t> reached{s};
        distance[s] = 0;
        for (std::size_t head = 0; head < reached.size(); ++head) {
            const std::size_t u = reached[head];
            if (distance[u] + 1 >= max_size) {
                continue;
            }
            for (std::size_t e : graph.incident_edges[u]) {
                const std::size_t v = otherEnd(graph.edges[e], u);
                if (graph.edges[e].ring && v > s && distance[v] == kFar) {
                    distance[v] = distance[u] + 1;
                    reached.push_back(v);
                }
            }
        }
        if (reached.size() >= 3) {
            std::vector<std::size_t> path{s};
            std::vector<std::size_t> path_edges;
            std::vector<Frame> stack{{s, 0}};
            on_path[s] = 1;
            while (!stack.empty()) {
                Frame& frame = stack.back();
                const auto& incident = graph.incident_edges[frame.atom];
                if (frame.cursor == incident.size()) {
                    on_path[frame.atom] = 0;
                    stack.pop_back();
                    path.pop_back();
                    if (!path_edges.empty()) {
                        path_edges.pop_back();
                    }
                    continue;
                }
                const std::size_t e = incident[frame.cursor++];
                if (++work > kCycleSearchWorkLimit) {
                    for (std::size_t atom : path) {
                        on_path[atom] = 0;
                    }
                    for (std::size_t atom : reached) {
                        distance[atom] = kFar;
                    }
                    return true;
                }
                if (!graph.edges[e].ring) {
                    continue;
                }
                const std::size_t v = otherEnd(graph.edges[e], frame.atom);
                if (v == s) {
                    if (path.size() >= 3 && path[1] < path.back()) {
                        if (rings.size() >= max_count) {
                            for (std::size_t atom : path) {
                                on_path[atom] = 0;
                            }
                            for (std::size_t atom : reached) {
                                distance[atom] = kFar;
                            }
                            return true;
                        }
                        RingInfo ring;
                        ring.atoms = path;
                        ring.edges = path_edges;
                        ring.edges.push_back(e);
                        rings.push_back(std::move(ring));
                    }
                    continue;
                }
                if (v < s || on_path[v] || path.size() >= max_size || distance[v] == kFar ||
                    path.size() + distance[v] > max_size) {
                    continue;
                }
                on_path[v] = 1;
                path.push_back(v);
                path_edges.push_back(e);
                stack.push_back({v, 0});
            }
        }
        for (std::size_t atom : reached) {
            distance[atom] = kFar;
        }
    }
    return false;
}

int implicitHydrogens(const mol::Atom& atom, const AtomEnvironment& env, const Graph& graph,
                      std::size_t index) {
    const int z = env.atomic_number;
    if (z <= 1) {
        return 0;
    }
    const auto& incident = graph.incident_edges[index];
    if (env.aromatic) {
        if (z == kC) {
            return env.degree < 3 ? 1 : 0;
        }
        if (z == kN && env.degree <= 2) {
            for (std::size_t e : incident) {
                const Edge& edge = graph.edges[e];
                if ((edge.ring && edge.order > 1) || mol::isAromaticBond(edge.bond)) {
                    return 0;
                }
            }
            return env.formal_charge == 0 ? 1 : 0;
        }
        return 0;
    }
    int order_sum = 0;
    for (std::size_t e : incident) {
        const int order = graph.edges[e].order;
        order_sum += order < 1 ? 1 : std::min(order, 3);
    }
    const int q = env.formal_charge;
    std::optional<int> valence;
    if (atom.valence >= 1) {
        valence = atom.valence;
    } else {
        switch (z) {
            case kB: valence = q < 0 ? 4 : 3; break;
            case kC: valence = q == 0 ? 4 : 3; break;
            case kN: valence = q == 0 ? 3 : (q > 0 ? 4 : 2); break;
            case kO: valence = q == 0 ? 2 : (q > 0 ? 3 : 1); break;
            case 9: case 17: case 35: case 53: case 85: valence = 1; break;
            case 14: case 32: case 50: case 82: valence = 4; break;
            case kP: valence = (order_sum > 3 || env.degree > 3) ? 5 : 3; break;
            case kS: case kSe: case 52:
                valence = order_sum > 4 ? 6 : ((order_sum < 3 && env.degree <= 2) ? 2 : 4);
                break;
            default: break;
        }
    }
    if (!valence || *valence - order_sum < 0) {
        return 0;
    }
    return std::min(*valence - order_sum, 4);
}

std::vector<AtomEnvironment> makeBasicEnvironments(const std::vector<mol::Atom>& atoms,
                                                   const Graph& graph,
                                                   const std::vector<int>& ring_sizes) {
    std::vector<AtomEnvironment> envs(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        envs[i].element = normalizedElement(atoms[i].element);
        envs[i].atomic_number = atomicNumberOf(envs[i].element);
    }
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        AtomEnvironment& env = envs[i];
        env.formal_charge = atoms[i].formal_charge;
        for (std::size_t e : graph.incident_edges[i]) {
            const Edge& edge = graph.edges[e];
            const std::string& neighbor = envs[otherEnd(edge, i)].element;
            env.degree += 1;
            if (neighbor == "H") {
                env.hydrogen_neighbors += 1;
            } else {
                env.heavy_neighbors += 1;
                if (neighbor != "C") {
                    env.hetero_neighbors += 1;
                }
            }
            if (edge.ring) {
                env.ring_bonds += 1;
            }
            if (edge.aromatic) {
                env.aromatic_bonds += 1;
                env.aromatic = true;
                env.bond_order_sum += 1.5;
                continue;
            }
            env.bond_order_sum += edge.order;
            if (edge.order == 1) {
                env.single_bonds += 1;
            } else if (edge.order == 2) {
                env.double_bonds += 1;
            } else if (edge.order == 3) {
                env.triple_bonds += 1;
            }
        }
        env.smallest_ring_size = ring_sizes[i];
        env.in_ring = env.smallest_ring_size > 0;
        env.implicit_hydrogens = implicitHydrogens(atoms[i], env, graph, i);
        env.total_degree = env.degree + env.implicit_hydrogens;
    }
    return envs;
}

struct ElectronRange {
    int min = 0;
    int max = 0;
};

std::optional<ElectronRange> fixed(int value) {
    return ElectronRange{value, value};
}

bool hasNonRingEdge(const Graph& graph, const std::vector<AtomEnvironment>& envs,
                    std::size_t atom, int order, auto&& neighbor_test) {
    for (std::size_t e : graph.incident_edges[atom]) {
        const Edge& edge = graph.edges[e];
        if (!edge.ring && edge.order == order && neighbor_test(envs[otherEnd(edge, atom)])) {
            return true;
        }
    }
    return false;
}

std::optional<ElectronRange> aromaticElectronRange(const Graph& graph,
                                                   const std::vector<AtomEnvironment>& envs,
                                                   std::size_t atom) {
    const AtomEnvironment& env = envs[atom];
    if (!env.in_ring) {
        return std::nullopt;
    }
    const int z = env.atomic_number;
    const int q = env.formal_charge;
    const int t = env.total_degree;
    int v = env.implicit_hydrogens;
    for (std::size_t e : graph.incident_edges[atom]) {
        const int order = graph.edges[e].order;
        v += order > 2 ? 3 : (order == 2 ? 2 : 1);
    }
    if (env.aromatic) {
        switch (z) {
            case kB: return fixed(t < 3 ? 1 : 0);
            case kO: case kS: case kSe: case 52: return fixed(2);
            case kN: case kP: case kAs: {
                const int h = env.hydrogen_neighbors + env.implicit_hydrogens;
                return fixed(t < 3 && h == 0 ? 1 : 2);
            }
            case kC:
                if (q < 0) {
                    return fixed(t < 3 ? 1 : 2);
                }
                return fixed(t < 3 || q <= 0 ? 1 : 0);
            default: return std::nullopt;
        }
    }
    switch (z) {
        case kB:
            if (q == 0 && v == 3) {
                if (t == 2) return fixed(1);
                if (t == 3) return fixed(0);
            }
            return std::nullopt;
        case kC:
            if (q == 0 && v == 4 && t == 3) {
                const bool exocyclic_hetero_double = hasNonRingEdge(
                    graph, envs, atom, 2, [](const AtomEnvironment& other) {
                        return other.element != "H" && other.element != "C";
                    });
                return fixed(exocyclic_hetero_double ? 0 : 1);
            }
            if ((q == 1 || q == -1) && v == 3) {
                if (t == 3) return fixed(q == 1 ? 0 : 2);
                if (t == 2) return fixed(1);
            }
            return std::nullopt;
        case kN:
        case kP:
            if (q == 0 && v == 3) {
                if (t == 3) return fixed(2);
                if (t == 2) return fixed(1);
                return std::nullopt;
            }
            if (q == 0 && v == 5 && t == 3) {
                for (std::size_t e : graph.incident_edges[atom]) {
                    const Edge& edge = graph.edges[e];
                    if (!edge.ring && edge.order == 2) {
                        return fixed(envs[otherEnd(edge, atom)].atomic_number == kO ? 1 : 2);
                    }
                }
                return std::nullopt;
            }
            if (q == 1 && v == 4) {
                return t == 3 ? fixed(1) : std::nullopt;
            }
            if (q == -1 && v == 2 && t == 2) {
                return fixed(2);
            }
            return std::nullopt;
        case kO:
        case kSe:
            if (q == 0 && v == 2) {
                return t == 2 ? fixed(2) : std::nullopt;
            }
            if (q == 1 && v == 3) {
                return t == 2 ? fixed(1) : std::nullopt;
            }
            return std::nullopt;
        case kS:
            if (q == 0 && v == 2) {
                return t == 2 ? fixed(2) : std::nullopt;
            }
            if (q == 0 && v == 4 && t == 3) {
                const bool oxo = hasNonRingEdge(graph, envs, atom, 2, [](const AtomEnvironment& other) {
                    return other.atomic_number == kO;
                });
                return oxo ? fixed(2) : std::nullopt;
            }
            if (q == 1 && v == 3) {
                if (t == 2) return fixed(1);
                if (t == 3) {
                    const bool oxide = hasNonRingEdge(
                        graph, envs, atom, 1, [](const AtomEnvironment& other) {
                            return other.atomic_number == kO && other.formal_charge == -1;
                        });
                    return oxide ? fixed(2) : std::nullopt;
                }
            }
            return std::nullopt;
        case kAs:
            if (q == 0 && v == 3) {
                if (t == 3) return fixed(2);
                if (t == 2) return fixed(1);
                return std::nullopt;
            }
            if (q == 1 && v == 4 && t == 3) {
                return fixed(1);
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool ringAromaticByInput(const Graph& graph, const RingInfo& ring) {
    return std::all_of(ring.edges.begin(), ring.edges.end(), [&](std::size_t e) {
        return mol::isAromaticBond(graph.edges[e].bond);
    });
}

/// True when some t with min <= t <= max has t >= 3 and t mod 4 == 2.
bool huckelCount(long min, long max) {
    long t = std::max(min, 3L);
    while (t % 4 != 2) {
        ++t;
    }
    return t <= max;
}

/// Removes, until none is left, every candidate with at most one candidate
/// neighbour over ring edges. The atoms that remain do not depend on the
/// order of removal; a work list keeps the cost linear in the edge count.
void pruneCandidates(const Graph& graph, std::vector<char>& candidate) {
    const std::size_t n = candidate.size();
    std::vector<int> candidate_neighbors(n, 0);
    for (const Edge& edge : graph.edges) {
        if (edge.ring && candidate[edge.bond.begin] && candidate[edge.bond.end]) {
            candidate_neighbors[edge.bond.begin] += 1;
            candidate_neighbors[edge.bond.end] += 1;
        }
    }
    std::vector<std::size_t> removable;
    for (std::size_t i = 0; i < n; ++i) {
        if (candidate[i] && candidate_neighbors[i] <= 1) {
            removable.push_back(i);
        }
    }
    while (!removable.empty()) {
        const std::size_t atom = removable.back();
        removable.pop_back();
        if (!candidate[atom]) {
            continue;
        }
        candidate[atom] = 0;
        for (std::size_t e : graph.incident_edges[atom]) {
            const std::size_t other = otherEnd(graph.edges[e], atom);
            if (graph.edges[e].ring && candidate[other] && --candidate_neighbors[other] == 1) {
                removable.push_back(other);
            }
        }
    }
}

void perceiveAromaticity(Graph& graph, const std::vector<AtomEnvironment>& envs,
                         std::vector<RingInfo>& rings, bool perceive) {
    std::vector<std::optional<ElectronRange>> ranges(envs.size());
    std::vector<char> candidate(envs.size(), 0);
    if (perceive) {
        for (std::size_t i = 0; i < envs.size(); ++i) {
            ranges[i] = aromaticElectronRange(graph, envs, i);
            candidate[i] = ranges[i].has_value() ? 1 : 0;
        }
        pruneCandidates(graph, candidate);
    }
    for (RingInfo& ring : rings) {
        if (ring.atoms.size() < 4) {
            continue;
        }
        bool aromatic = ringAromaticByInput(graph, ring);
        if (!aromatic && perceive) {
            long min_sum = 0;
            long max_sum = 0;
            bool all_candidates = true;
            for (std::size_t atom : ring.atoms) {
                if (!candidate[atom]) {
                    all_candidates = false;
                    break;
                }
                min_sum += ranges[atom]->min;
                max_sum += ranges[atom]->max;
            }
            aromatic = all_candidates && huckelCount(min_sum, max_sum);
        }
        if (aromatic) {
            ring.aromatic = true;
            for (std::size_t e : ring.edges) {
                graph.edges[e].aromatic = true;
            }
        }
    }
}

bool isOneOf(int z, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), z) != values.end();
}

/// Per atom: whether it has an edge that is aromatic or of order above 1.
std::vector<char> atomsWithUnsaturatedEdge(const Graph& graph) {
    std::vector<char> flags(graph.incident_edges.size(), 0);
    for (const Edge& edge : graph.edges) {
        if (edge.aromatic || edge.order > 1) {
            flags[edge.bond.begin] = 1;
            flags[edge.bond.end] = 1;
        }
    }
    return flags;
}

/// `unsaturated_edge` is atomsWithUnsaturatedEdge of the graph; it keeps the
/// test of each neighbour's edges constant-time on highly connected atoms.
Hybridization hybridizationOf(const Graph& graph, const std::vector<AtomEnvironment>& envs,
                              const std::vector<char>& unsaturated_edge, std::size_t atom) {
    const AtomEnvironment& env = envs[atom];
    const int z = env.atomic_number;
    if (z <= 1) {
        return Hybridization::Unknown;
    }
    if (env.aromatic) {
        return Hybridization::SP2;
    }
    if (env.degree > 5) {
        return Hybridization::Octahedral;
    }
    if (env.degree == 5) {
        return Hybridization::TrigonalBipyramidal;
    }
    if (env.degree == 4 && isOneOf(z, {28, 29, 46, 47, 78, 79})) {
        return Hybridization::SquarePlanar;
    }
    const auto& incident = graph.incident_edges[atom];
    int doubles = 0;
    int triples = 0;
    int order_sum = 0;
    for (std::size_t e : incident) {
        const int order = graph.edges[e].order;
        doubles += order == 2 ? 1 : 0;
        triples += order == 3 ? 1 : 0;
        order_sum += order > 2 ? 3 : (order < 1 ? 1 : order);
    }
    if (z == kP) {
        if (incident.empty()) {
            return Hybridization::SP3;
        }
        if (order_sum > 4) {
            return Hybridization::TrigonalBipyramidal;
        }
        return env.degree == 1 && doubles > 0 ? Hybridization::SP2 : Hybridization::SP3;
    }
    if (z == kS) {
        return env.degree == 1 && doubles > 0 ? Hybridization::SP2 : Hybridization::SP3;
    }
    if (z == kC) {
        if (env.degree < 3 || triples > 0 || doubles <= 1) {
            if (triples > 0 || doubles >= 2) {
                return Hybridization::SP;
            }
            return doubles == 1 ? Hybridization::SP2 : Hybridization::SP3;
        }
        return Hybridization::SP2;
    }
    if (triples > 0 || doubles >= 2) {
        return Hybridization::SP;
    }
    if (doubles == 1) {
        return Hybridization::SP2;
    }
    if (isOneOf(z, {4, 12, 20, 38, 56, 88})) {
        return Hybridization::SP;
    }
    if (isOneOf(z, {5, 13, 31, 49, 81})) {
        return env.degree == 4 ? Hybridization::SP3 : Hybridization::SP2;
    }
    if (z == kN || z == kO) {
        for (std::size_t e : incident) {
            const Edge& edge = graph.edges[e];
            if (edge.aromatic || edge.order != 1) {
                continue;
            }
            // The edge itself is a plain single bond, so any aromatic or
            // multiple edge of the neighbour is another one.
            const std::size_t other = otherEnd(edge, atom);
            if (isOneOf(envs[other].atomic_number, {kC, kN, kO}) && unsaturated_edge[other]) {
                return Hybridization::SP2;
            }
        }
        return Hybridization::SP3;
    }
    switch (env.degree) {
        case 3: return Hybridization::SP2;
        case 4: return Hybridization::SP3;
        case 1:
        case 2: return Hybridization::SP;
        default: return Hybridization::Unknown;
    }
}

bool conjugableElement(int z) {
    return isOneOf(z, {kB, kC, kN, kO, kP, kS, kAs, kSe, 52});
}

void markConjugation(const Graph& graph, std::vector<AtomEnvironment>& envs) {
    for (AtomEnvironment& env : envs) {
        env.conjugated = env.aromatic || env.double_bonds > 0 || env.triple_bonds > 0;
    }
    auto unsaturated = [](const AtomEnvironment& env) {
        return env.aromatic || env.hybridization == Hybridization::SP ||
               env.hybridization == Hybridization::SP2;
    };
    for (const Edge& edge : graph.edges) {
        if (!edge.aromatic && edge.order != 1) {
            continue;
        }
        AtomEnvironment& a = envs[edge.bond.begin];
        AtomEnvironment& b = envs[edge.bond.end];
        if (conjugableElement(a.atomic_number) && conjugableElement(b.atomic_number) &&
            unsaturated(a) && unsaturated(b)) {
            a.conjugated = true;
            b.conjugated = true;
        }
    }
}

}  // namespace

std::string atomPerceptionStatusName(AtomPerceptionStatus status) {
    switch (status) {
        case AtomPerceptionStatus::Empty:
            return "empty";
        case AtomPerceptionStatus::Complete:
            return "complete";
        case AtomPerceptionStatus::Partial:
            return "partial";
        case AtomPerceptionStatus::InvalidInput:
            return "invalid input";
    }
    return "unknown";
}

std::string hybridizationName(Hybridization hybridization) {
    switch (hybridization) {
        case Hybridization::Unknown:
            return "unknown";
        case Hybridization::SP:
            return "sp";
        case Hybridization::SP2:
            return "sp2";
        case Hybridization::SP3:
            return "sp3";
        case Hybridization::SquarePlanar:
            return "square planar";
        case Hybridization::TrigonalBipyramidal:
            return "trigonal bipyramidal";
        case Hybridization::Octahedral:
            return "octahedral";
    }
    return "unknown";
}

namespace detail {

std::size_t otherEnd(const Edge& edge, std::size_t atom) {
    return edge.bond.begin == atom ? edge.bond.end : edge.bond.begin;
}

PerceptionData perceiveAtomEnvironmentsImpl(const std::vector<mol::Atom>& atoms,
                                            const std::vector<mol::Bond>& bonds,
                                            const AtomPerceptionOptions& options) {
    PerceptionData data;
    AtomPerceptionResult& result = data.result;
    const auto source = static_cast<std::int32_t>(options.bond_source);
    if (source < 0 || source > 2) {
        result.status = AtomPerceptionStatus::InvalidInput;
        result.warnings.emplace_back("Unknown AtomPerceptionOptions::bond_source value");
        return data;
    }
    if (options.maximum_cycle_size < 3) {
        result.status = AtomPerceptionStatus::InvalidInput;
        result.warnings.emplace_back(
            "AtomPerceptionOptions::maximum_cycle_size must be at least 3");
        return data;
    }
    if (options.maximum_cycle_count == 0) {
        result.status = AtomPerceptionStatus::InvalidInput;
        result.warnings.emplace_back("AtomPerceptionOptions::maximum_cycle_count must be positive");
        return data;
    }
    if (atoms.empty()) {
        result.status = AtomPerceptionStatus::Empty;
        return data;
    }

    GraphBuild build = makeGraph(atoms, bonds, options, result.warnings);
    result.bonds_from_geometry = build.from_geometry;
    if (build.failed) {
        result.status = AtomPerceptionStatus::InvalidInput;
        return data;
    }
    Graph& graph = data.graph;
    graph = std::move(build.graph);

    markRingEdges(graph);
    const std::vector<int> ring_sizes = smallestRingSizes(graph);
    result.cycle_limit_reached = enumerateCycles(
        graph, static_cast<std::size_t>(std::min<std::uint64_t>(options.maximum_cycle_size, atoms.size() + 1)),
        static_cast<std::size_t>(options.maximum_cycle_count), result.rings);

    const std::vector<AtomEnvironment> basic = makeBasicEnvironments(atoms, graph, ring_sizes);
    perceiveAromaticity(graph, basic, result.rings, options.perceive_aromaticity);
    result.environments = makeBasicEnvironments(atoms, graph, ring_sizes);

    bool unknown_element = false;
    const std::vector<char> unsaturated_edge = atomsWithUnsaturatedEdge(graph);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        AtomEnvironment& env = result.environments[i];
        env.hybridization = hybridizationOf(graph, result.environments, unsaturated_edge, i);
        if (env.atomic_number == 0) {
            unknown_element = true;
            std::string warning = "Unknown element for atom " + std::to_string(i);
            // The text is quoted as the molecule stores it, not normalised.
            const std::string& text = atoms[i].element;
            if (!core::text::trim_view(text).empty()) {
                warning += ": " + text;
            }
            result.warnings.push_back(std::move(warning));
        }
    }
    markConjugation(graph, result.environments);

    for (const Edge& edge : graph.edges) {
        result.bonds.push_back(edge.bond);
    }
    if (build.had_warnings || unknown_element || result.cycle_limit_reached) {
        result.status = AtomPerceptionStatus::Partial;
    } else {
        result.status = AtomPerceptionStatus::Complete;
    }
    if (result.cycle_limit_reached) {
        result.warnings.emplace_back("Simple-cycle enumeration reached maximum_cycle_count");
    }
    return data;
}

}  // namespace detail

AtomPerceptionResult perceiveAtomEnvironments(const mol::Molecule& molecule,
                                              const AtomPerceptionOptions& options) {
    return detail::perceiveAtomEnvironmentsImpl(molecule.atoms, molecule.bonds, options).result;
}

AtomPerceptionResult perceiveAtomEnvironments(const std::vector<mol::Atom>& atoms,
                                              const std::vector<mol::Bond>& bonds,
                                              const AtomPerceptionOptions& options) {
    return detail::perceiveAtomEnvironmentsImpl(atoms, bonds, options).result;
}

}  // namespace tarn::chem::atom
