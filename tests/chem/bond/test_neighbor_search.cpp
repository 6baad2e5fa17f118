// The cell-grid neighbour search against a plain all-pairs loop written
// here, over a table of point sets: random clouds, lattices whose pairs sit
// exactly at the radius and on cell boundaries, coincident points, a single
// point, no points, non-finite coordinates and far-flung points.

#include "chem/bond/neighbor_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chem/bond/distance.hpp"

namespace {

using tarn::chem::bond::cell_precedes;
using tarn::chem::bond::NeighborSearch;
using tarn::chem::bond::Point3;

using Pair = std::pair<std::size_t, std::size_t>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Reference: every pair i < j of finite points, squared distance written out.
// ---------------------------------------------------------------------------

bool finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

double reference_squared(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

/// Within the radius: the squared distance against the squared radius; where
/// the squared distance overflows, the distance in extended precision.
bool reference_within(const Point3& a, const Point3& b, double radius) {
    const double squared = reference_squared(a, b);
    if (std::isfinite(squared)) {
        return squared <= radius * radius;
    }
    const long double dx = static_cast<long double>(a.x) - b.x;
    const long double dy = static_cast<long double>(a.y) - b.y;
    const long double dz = static_cast<long double>(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= radius;
}

std::vector<Pair> all_pairs_within(const std::vector<Point3>& points, double radius) {
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            if (finite(points[i]) && finite(points[j]) &&
                reference_within(points[i], points[j], radius)) {
                pairs.emplace_back(i, j);
            }
        }
    }
    return pairs;
}

// ---------------------------------------------------------------------------
// Point sets.
// ---------------------------------------------------------------------------

std::vector<Point3> random_cloud(std::size_t count, double box, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coordinate(-0.5 * box, 0.5 * box);
    std::vector<Point3> points(count);
    for (Point3& p : points) {
        p = {coordinate(rng), coordinate(rng), coordinate(rng)};
    }
    return points;
}

/// A cubic lattice of spacing `step` around the origin: with the radius equal
/// to the step, every axial pair is exactly at the radius, and with a step
/// that divides the cell edge many points sit on cell faces.
std::vector<Point3> lattice(int half_width, double step) {
    std::vector<Point3> points;
    for (int k = -half_width; k <= half_width; ++k) {
        for (int j = -half_width; j <= half_width; ++j) {
            for (int i = -half_width; i <= half_width; ++i) {
                points.push_back({i * step, j * step, k * step});
            }
        }
    }
    return points;
}

std::vector<Point3> shifted(std::vector<Point3> points, double dx) {
    for (Point3& p : points) {
        p.x += dx;
    }
    return points;
}

/// Points on the faces of cells radius * (1 + 1e-5) wide and one radius away
/// on either side, along each axis.
std::vector<Point3> across_cell_faces(double radius) {
    const double edge = radius * (1.0 + 1e-5);
    std::vector<Point3> points;
    for (int k = -5; k <= 5; ++k) {
        const double face = k * edge;
        for (const double c : {face, face - radius, face + radius}) {
            points.push_back({c, 0.0, 0.0});
            points.push_back({0.25, c, 0.0});
            points.push_back({0.0, 0.25, c});
        }
    }
    return points;
}

std::vector<Point3> coincident_stacks() {
    std::vector<Point3> points(40, Point3{1.25, -3.5, 2.0});
    points.resize(70, Point3{1.25, -3.5, 3.0});  // exactly one radius above
    points.push_back({1.25, -3.5, 3.0000001});   // just beyond the radius
    points.push_back({0.0, 0.0, 0.0});
    return points;
}

std::vector<Point3> with_non_finite(std::vector<Point3> points) {
    points[3].x = kNaN;
    points[10].y = kInf;
    points[11].z = -kInf;
    points[20] = {kNaN, kNaN, kNaN};
    points.push_back({kInf, 0.0, 0.0});
    return points;
}

/// A few points spread over the whole double range: cell keys are clamped,
/// yet the close pairs far out are still found.
std::vector<Point3> far_flung() {
    return {
        {1e300, 1e300, 1e300},    {1e300, 1e300, 1e300},  {1e300, 1e300 + 0.5, 1e300},
        {-1e300, 5.0, -1e300},    {-1e300, 5.5, -1e300},  {1e15, 0.0, 0.0},
        {1e15 + 0.5, 0.0, 0.0},   {0.0, 0.0, 0.0},        {0.25, 0.5, 0.0},
        {-1.7e308, 0.0, 1.7e308}, {1.7e308, 0.0, 1.7e308}, {0.0, -1e20, 0.0},
    };
}

struct SearchCase {
    std::string name;
    std::vector<Point3> points;
    double radius = 1.0;
};

std::vector<SearchCase> search_cases() {
    return {
        {"empty", {}, 1.0},
        {"one point", {{1.0, 2.0, 3.0}}, 1.0},
        {"two points exactly at the radius", {{0.5, 0.0, 0.0}, {2.0, 0.0, 0.0}}, 1.5},
        {"random cloud", random_cloud(600, 24.0, 1), 2.5},
        {"dense random cloud", random_cloud(400, 4.0, 2), 1.1},
        {"random cloud, tiny radius", random_cloud(200, 1.0, 3), 0.01},
        {"lattice at the radius", lattice(4, 1.5), 1.5},
        {"lattice at a half radius", lattice(3, 0.5), 1.0},
        {"pairs at the radius across cell faces", across_cell_faces(0.7), 0.7},
        // 2^32 out, the cells are powers of two and lattice points sit on
        // their faces.
        {"lattice on power-of-two cell faces", shifted(lattice(3, 1.0), 4294967296.0), 1.0},
        {"lattice on power-of-two cell faces, power-of-two radius",
         shifted(lattice(3, 2.0), -4294967296.0), 2.0},
        {"coincident stacks", coincident_stacks(), 1.0},
        {"coincident points, radius zero", coincident_stacks(), 0.0},
        {"non-finite coordinates", with_non_finite(random_cloud(120, 6.0, 4)), 1.5},
        {"every coordinate non-finite", {{kNaN, 0.0, 0.0}, {0.0, kInf, 0.0}}, 1.0},
        {"far-flung points", far_flung(), 1.0},
        {"far-flung points, radius of the largest cells", far_flung(), 1e301},
        {"far-flung points, radius beyond any grid", far_flung(), 1e302},
        {"far-flung points, radius whose square overflows", far_flung(), 1e200},
        {"points far beyond the cell key range", random_cloud(50, 10.0, 5), 1e-200},
        {"infinite radius", random_cloud(30, 10.0, 6), kInf},
    };
}

// ---------------------------------------------------------------------------
// Checks.
// ---------------------------------------------------------------------------

void expect_grid_is_consistent(const NeighborSearch& search, const std::vector<Point3>& points) {
    std::size_t finite_count = 0;
    for (const Point3& p : points) {
        finite_count += finite(p) ? 1 : 0;
    }
    ASSERT_EQ(search.point_count(), points.size());
    ASSERT_EQ(search.indexed_count(), finite_count);
    EXPECT_LE(search.cell_count(), search.indexed_count());
    EXPECT_EQ(search.offset(search.cell_count()), search.indexed_count());
    for (std::size_t c = 1; c < search.cell_count(); ++c) {
        EXPECT_TRUE(cell_precedes(search.keys()[c - 1], search.keys()[c])) << "cell " << c;
    }
    std::vector<bool> seen(points.size(), false);
    for (std::size_t c = 0; c < search.cell_count(); ++c) {
        const auto members = search.members(c);
        ASSERT_FALSE(members.empty());
        EXPECT_TRUE(std::is_sorted(members.begin(), members.end()));
        for (const std::size_t p : members) {
            ASSERT_LT(p, points.size());
            EXPECT_FALSE(seen[p]);
            seen[p] = true;
            EXPECT_EQ(search.cell_of(p), c);
        }
    }
    for (std::size_t p = 0; p < points.size(); ++p) {
        EXPECT_EQ(seen[p], finite(points[p])) << "point " << p;
        if (!finite(points[p])) {
            EXPECT_EQ(search.cell_of(p), NeighborSearch::kNoCell);
        }
    }
}

TEST(NeighborSearchTest, PairsWithinTheRadiusMatchAllPairs) {
    for (const SearchCase& test : search_cases()) {
        SCOPED_TRACE(test.name);
        const NeighborSearch search(test.points, test.radius);
        expect_grid_is_consistent(search, test.points);
        const std::vector<Pair> expected = all_pairs_within(test.points, test.radius);

        std::vector<Pair> found;
        search.for_each_pair_within(test.points, [&](std::size_t i, std::size_t j, double squared) {
            EXPECT_LT(i, j);
            EXPECT_EQ(squared, reference_squared(test.points[i], test.points[j]));
            found.emplace_back(i, j);
        });
        const std::size_t visits = found.size();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(std::unique(found.begin(), found.end()), found.end()) << "a pair twice";
        EXPECT_EQ(visits, expected.size());
        EXPECT_EQ(found, expected);
    }
}

TEST(NeighborSearchTest, CandidatePairsHoldEveryPairOnce) {
    for (const SearchCase& test : search_cases()) {
        SCOPED_TRACE(test.name);
        const NeighborSearch search(test.points, test.radius);
        std::vector<Pair> candidates;
        search.for_each_candidate_pair([&](std::size_t i, std::size_t j) {
            EXPECT_LT(i, j);
            candidates.emplace_back(i, j);
        });
        std::sort(candidates.begin(), candidates.end());
        EXPECT_EQ(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (const Pair& pair : all_pairs_within(test.points, test.radius)) {
            EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), pair))
                << pair.first << "-" << pair.second;
        }
    }
}

TEST(NeighborSearchTest, NeighboursOfEachPointMatchAllPairs) {
    for (const SearchCase& test : search_cases()) {
        SCOPED_TRACE(test.name);
        const NeighborSearch search(test.points, test.radius);
        std::vector<std::set<std::size_t>> expected(test.points.size());
        for (const auto& [i, j] : all_pairs_within(test.points, test.radius)) {
            expected[i].insert(j);
            expected[j].insert(i);
        }
        for (std::size_t i = 0; i < test.points.size(); ++i) {
            std::multiset<std::size_t> all;
            search.for_each_neighbor(test.points, i, [&](std::size_t j, double squared) {
                EXPECT_EQ(squared, reference_squared(test.points[i], test.points[j]));
                all.insert(j);
            });
            std::multiset<std::size_t> later;
            search.for_each_later_neighbor(test.points, i,
                                          [&](std::size_t j, double) { later.insert(j); });
            const std::multiset<std::size_t> expected_all(expected[i].begin(), expected[i].end());
            const std::multiset<std::size_t> expected_later(expected[i].upper_bound(i),
                                                            expected[i].end());
            EXPECT_EQ(all, expected_all) << "point " << i;
            EXPECT_EQ(later, expected_later) << "point " << i;
        }
    }
}

TEST(NeighborSearchTest, VisitOrderIsDeterministic) {
    // Same points in the same order: the same visits in the same order, and
    // the pairs within the radius are the candidates that pass, in order.
    const std::vector<Point3> points = random_cloud(300, 12.0, 9);
    const NeighborSearch first(points, 1.8);
    const NeighborSearch second(points, 1.8);
    std::vector<Pair> a;
    std::vector<Pair> b;
    std::vector<Pair> filtered;
    first.for_each_pair_within(points, [&](std::size_t i, std::size_t j, double) { a.emplace_back(i, j); });
    second.for_each_pair_within(points, [&](std::size_t i, std::size_t j, double) { b.emplace_back(i, j); });
    first.for_each_candidate_pair([&](std::size_t i, std::size_t j) {
        if (reference_squared(points[i], points[j]) <= 1.8 * 1.8) {
            filtered.emplace_back(i, j);
        }
    });
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, filtered);
}

TEST(NeighborSearchTest, CellEdgeIsJustAboveTheRadius) {
    // A cell edge a hair above the radius near the origin; a power of two
    // (exact scaling) when some coordinate is more than 2^31 edges out or the
    // radius is beyond the tight range; none (one cell) for a huge radius.
    struct EdgeCase {
        double radius;
        double farthest;  ///< |coordinate| of the second point
        double edge;
    };
    const double tight = 1.0 + 1e-5;
    const std::vector<EdgeCase> cases = {
        {1.0, 1.0, tight},
        {1.5, 1.0, 1.5 * tight},
        {0.3, -1.0, 0.3 * tight},
        {1.0, 2e9, tight},                          // within 2^31 edges
        {1.0, -3e9, 2.0},                           // beyond: power of two
        {2.0, 5e9, 4.0},                            // the radius itself is one
        {1e-100, 1.0, std::ldexp(1.0, -332)},       // 1e100 cells out
        {1e-200, 1.0, std::ldexp(1.0, -500)},       // the smallest edge
        {0.0, 0.0, std::ldexp(1.0, -500)},
        {1e301, 1.0, 1e301 * tight},
        {1e302, 1.0, 0.0},  // beyond any grid
        {kInf, 1.0, 0.0},
    };
    for (const EdgeCase& test : cases) {
        const std::vector<Point3> points = {{0.0, 0.0, 0.0}, {test.farthest, 0.5, -0.5}};
        const NeighborSearch search(points, test.radius);
        EXPECT_DOUBLE_EQ(search.cell_edge(), test.edge)
            << "radius " << test.radius << ", farthest " << test.farthest;
        EXPECT_EQ(search.radius(), test.radius);
    }
}

TEST(NeighborSearchTest, BadRadiusFindsNothing) {
    const std::vector<Point3> points(5, Point3{1.0, 1.0, 1.0});
    for (const double radius : {-1.0, -kInf, kNaN}) {
        const NeighborSearch search(points, radius);
        EXPECT_EQ(search.point_count(), points.size());
        EXPECT_EQ(search.indexed_count(), 0u);
        EXPECT_EQ(search.cell_count(), 0u);
        std::size_t visits = 0;
        search.for_each_candidate_pair([&](std::size_t, std::size_t) { ++visits; });
        search.for_each_neighbor(points, 0, [&](std::size_t, double) { ++visits; });
        EXPECT_EQ(visits, 0u) << "radius " << radius;
    }
}

TEST(NeighborSearchTest, DefaultSearchIsEmpty) {
    const NeighborSearch search;
    EXPECT_EQ(search.point_count(), 0u);
    EXPECT_EQ(search.cell_count(), 0u);
    std::size_t visits = 0;
    search.for_each_pair_within(std::vector<Point3>{},
                                [&](std::size_t, std::size_t, double) { ++visits; });
    EXPECT_EQ(visits, 0u);
}

TEST(NeighborSearchTest, QueriesWithOtherPointsVisitNothing) {
    // The distance queries take the indexed points again; a range of another
    // size is refused instead of read out of bounds.
    const std::vector<Point3> points(4, Point3{1.0, 1.0, 1.0});
    const NeighborSearch search(points, 1.0);
    const std::vector<Point3> fewer(2, Point3{1.0, 1.0, 1.0});
    std::size_t visits = 0;
    search.for_each_pair_within(fewer, [&](std::size_t, std::size_t, double) { ++visits; });
    search.for_each_neighbor(fewer, 3, [&](std::size_t, double) { ++visits; });
    search.for_each_later_neighbor(points, 7, [&](std::size_t, double) { ++visits; });
    EXPECT_EQ(visits, 0u);
    search.for_each_pair_within(points, [&](std::size_t, std::size_t, double) { ++visits; });
    EXPECT_EQ(visits, 6u);
}

TEST(NeighborSearchTest, SparseFarFlungPointsKeepFewCells) {
    // Ten thousand points over a cube a million radii wide: the grid stores
    // only occupied cells, never the cube's slots.
    const std::vector<Point3> points = random_cloud(10'000, 1e6, 11);
    const NeighborSearch search(points, 1.0);
    EXPECT_EQ(search.cell_count(), points.size());
    std::size_t pairs = 0;
    search.for_each_pair_within(points, [&](std::size_t, std::size_t, double) { ++pairs; });
    EXPECT_EQ(pairs, 0u);
}

// ---------------------------------------------------------------------------
// Distance.
// ---------------------------------------------------------------------------

struct Labelled {
    const char* label = "";
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

TEST(DistanceTest, EuclideanDistanceOfAnyPointType) {
    using tarn::chem::bond::distance;
    using tarn::chem::bond::squared_distance;
    EXPECT_EQ(distance(Point3{0, 0, 0}, Point3{3, 4, 0}), 5.0);
    EXPECT_EQ(distance(Point3{1, 2, 3}, Point3{1, 2, 3}), 0.0);
    EXPECT_EQ(squared_distance(Point3{-1, -1, -1}, Point3{1, 1, 1}), 12.0);
    EXPECT_EQ(distance(Labelled{"a", 1.0, 2.0, 2.0}, Point3{}), 3.0);
    // Swapping the points flips every difference's sign, never the result.
    const Point3 a{0.1, -7.3, 2.9};
    const Labelled b{"b", 1e-3, 4.4, -0.7};
    EXPECT_EQ(squared_distance(a, b), squared_distance(b, a));
    EXPECT_TRUE(std::isnan(distance(Point3{kNaN, 0, 0}, Point3{})));
}

}  // namespace
