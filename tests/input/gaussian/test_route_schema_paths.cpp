#include "input/gaussian/route_schema_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/resource.hpp"
#include "input/gaussian/route_schema.hpp"

namespace {

namespace gaussian = tarn::input::gaussian;
namespace fs = std::filesystem;
using gaussian::SimpleYAMLParser;

/// Sets (or, with nullopt, unsets) an environment variable for one scope and
/// restores the previous state afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

/// Changes the working directory for one scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    fs::path old_;
};

/// A scratch directory named after the running test, so that child
/// processes re-running the test body find the same files.
fs::path scratch_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() /
                   (std::string("tarn_route_schema_paths_") + info->test_suite_name() + "_" + info->name());
    fs::create_directories(dir);
    return dir;
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A schema of one keyword that no real vocabulary has.
constexpr const char* kMarkerSchema =
    "states:\n"
    "  GCL:\n"
    "    entries:\n"
    "      - forms: [tarnmarker, tarnmarkerlong]\n"
    "        next: Exi\n";

bool has_keyword_form(const SimpleYAMLParser& schema, const std::string& form) {
    for (const auto& group : schema.model().keyword_groups) {
        for (const auto& f : group.forms) {
            if (f == form) return true;
        }
    }
    return false;
}

bool compiled_in_image_loads() {
    SimpleYAMLParser embedded;
    return embedded.load_embedded_default();
}

/// Which source the process-wide default schema came from.
std::string default_schema_source() {
    const SimpleYAMLParser& schema = gaussian::default_keyword_schema();
    if (!schema.loaded()) return "source=empty";
    if (has_keyword_form(schema, "tarnmarker")) return "source=marker";
    SimpleYAMLParser embedded;
    if (embedded.load_embedded_default() &&
        embedded.model().keyword_groups == schema.model().keyword_groups &&
        embedded.model().option_groups == schema.model().option_groups) {
        return "source=embedded";
    }
    return "source=other";
}

// ------------------------------------------------------------- path resolution

TEST(RouteSchemaPath, FallbackIsUnderHomeOrRelative) {
    EXPECT_EQ(gaussian::fallback_route_schema_path(""), "resources/schemas/input/gaussian_route.yaml");
    EXPECT_EQ(gaussian::fallback_route_schema_path("/home/user"),
              "/home/user/.tarn/lib/resources/schemas/input/gaussian_route.yaml");
}

TEST(RouteSchemaPath, EnvironmentVariableWinsOnlyForARegularFile) {
    const fs::path dir = scratch_dir();
    const fs::path schema = dir / "schema.yaml";
    write_text(schema, kMarkerSchema);

    std::string without;
    {
        ScopedEnv env(gaussian::kRouteSchemaEnvVar, std::nullopt);
        without = gaussian::resolve_route_schema_path("");
        EXPECT_FALSE(without.empty());
    }
    {
        ScopedEnv env(gaussian::kRouteSchemaEnvVar, schema.string());
        EXPECT_EQ(gaussian::resolve_route_schema_path(""), schema.string());
        EXPECT_EQ(gaussian::resolve_route_schema_path("/somewhere/input.gjf"), schema.string());
    }
    for (const std::string& ignored : {(dir / "missing.yaml").string(), dir.string(), std::string()}) {
        ScopedEnv env(gaussian::kRouteSchemaEnvVar, ignored);
        EXPECT_EQ(gaussian::resolve_route_schema_path(""), without) << "'" << ignored << "'";
    }
    fs::remove_all(dir);
}

TEST(RouteSchemaPath, ResourceLookupComesBeforeHome) {
    const fs::path dir = scratch_dir();
    const fs::path schema = dir / "found.yaml";
    write_text(schema, kMarkerSchema);
    ScopedEnv env(gaussian::kRouteSchemaEnvVar, std::nullopt);
    ScopedEnv home("HOME", "/nonexistent-home");
    ScopedEnv file("TARNLIB_RESOURCE_FILE", schema.string());
    EXPECT_EQ(gaussian::resolve_route_schema_path(""), schema.string());
    fs::remove_all(dir);
}

TEST(RouteSchemaPath, WithoutHomeAndWithoutAResourceTheRelativeDefault) {
    const fs::path dir = scratch_dir();
    ScopedCwd cwd(dir);
    ScopedEnv env(gaussian::kRouteSchemaEnvVar, std::nullopt);
    ScopedEnv file("TARNLIB_RESOURCE_FILE", std::nullopt);
    ScopedEnv root("TARNLIB_RESOURCE_ROOT", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    // The library's own install and build locations may hold the document;
    // then the lookup finds it, otherwise the relative default is all that is left.
    const std::string located =
        tarn::core::resource::locate_file("schemas/input/gaussian_route.yaml", "", {}, 6);
    const std::string expected = located.empty() ? "resources/schemas/input/gaussian_route.yaml" : located;
    EXPECT_EQ(gaussian::resolve_route_schema_path(""), expected);
    {
        ScopedEnv empty_home("HOME", "");
        EXPECT_EQ(gaussian::resolve_route_schema_path(""), expected);
    }
    if (located.empty()) {
        ScopedEnv some_home("HOME", "/h");
        EXPECT_EQ(gaussian::resolve_route_schema_path(""),
                  "/h/.tarn/lib/resources/schemas/input/gaussian_route.yaml");
    }
}

// ------------------------------------------------------------- schema cache

TEST(SchemaCache, APathIsReadOnceEvenWhenTheFileChanges) {
    const fs::path dir = scratch_dir();
    const std::string path = (dir / "once.yaml").string();
    write_text(path, kMarkerSchema);

    const gaussian::CachedSchemaLoad first = gaussian::cached_schema_load(path);
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(has_keyword_form(first.parser, "tarnmarker"));

    write_text(path, "not: [a schema");
    const gaussian::CachedSchemaLoad second = gaussian::cached_schema_load(path);
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(&second.parser.model(), &first.parser.model());

    // The cache key is the exact string: another spelling is another entry.
    const std::string other_spelling = (dir / "." / "once.yaml").string();
    EXPECT_FALSE(gaussian::cached_schema_load(other_spelling).ok);
    fs::remove_all(dir);
}

TEST(SchemaCache, FailuresAreCachedToo) {
    const fs::path dir = scratch_dir();
    const std::string path = (dir / "late.yaml").string();
    fs::remove(path);
    EXPECT_FALSE(gaussian::cached_schema_load(path).ok);
    write_text(path, kMarkerSchema);
    EXPECT_FALSE(gaussian::cached_schema_load(path).ok);

    const std::string bad = (dir / "bad.yaml").string();
    write_text(bad, "states: [a, sequence]\n");
    const gaussian::CachedSchemaLoad load = gaussian::cached_schema_load(bad);
    EXPECT_FALSE(load.ok);
    EXPECT_FALSE(load.parser.loaded());
    fs::remove_all(dir);
}

TEST(SchemaCache, EmptyPathIsNotLoaded) {
    const gaussian::CachedSchemaLoad load = gaussian::cached_schema_load("");
    EXPECT_FALSE(load.ok);
    EXPECT_FALSE(load.parser.loaded());
}

TEST(SchemaCache, ConcurrentFirstLoadsShareOneModel) {
    const fs::path dir = scratch_dir();
    const std::string path = (dir / "shared.yaml").string();
    write_text(path, kMarkerSchema);
    std::vector<const SimpleYAMLParser::Impl*> models(6, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < models.size(); ++i) {
        threads.emplace_back([&, i] {
            const gaussian::CachedSchemaLoad load = gaussian::cached_schema_load(path);
            // The cache keeps its own handle, so the model outlives `load`.
            if (load.ok) models[i] = &load.parser.model();
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_NE(models[0], nullptr);
    for (const auto* model : models) EXPECT_EQ(model, models[0]);
    fs::remove_all(dir);
}

// ------------------------------------------------------------- default schema

// The default schema is built once per process, so every case runs in a
// fresh child process (the "threadsafe" death-test style re-executes this
// test binary) with the environment the case sets up.
class DefaultSchema : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DefaultSchema, EnvironmentVariableNamingAReadableSchemaIsUsed) {
    const fs::path dir = scratch_dir();
    const fs::path schema = dir / "marker.yaml";
    write_text(schema, kMarkerSchema);
    ScopedEnv env(gaussian::kRouteSchemaEnvVar, schema.string());
    EXPECT_EXIT(
        {
            std::cerr << default_schema_source() << '\n';
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "source=marker");
    fs::remove_all(dir);
}

TEST_F(DefaultSchema, CompiledInImageIsUsedWhenTheVariableNamesNoSchema) {
    if (!compiled_in_image_loads()) GTEST_SKIP() << "this build has no compiled-in image";
    const fs::path dir = scratch_dir();
    const fs::path marker = dir / "marker.yaml";
    write_text(marker, kMarkerSchema);
    const fs::path garbage = dir / "garbage.yaml";
    write_text(garbage, "states: [not, a, map]\n");

    struct Case {
        std::optional<std::string> variable;
        const char* why;
    };
    const Case cases[] = {
        {std::nullopt, "unset"},
        {std::string(), "empty"},
        {(dir / "missing.yaml").string(), "a missing file"},
        {dir.string(), "a directory"},
        {garbage.string(), "a file that is not a schema"},
    };
    // A schema file found on disk never beats the compiled-in image: the
    // resource lookup is pointed at the marker schema throughout.
    ScopedEnv resource_file("TARNLIB_RESOURCE_FILE", marker.string());
    for (const auto& c : cases) {
        ScopedEnv env(gaussian::kRouteSchemaEnvVar, c.variable);
        EXPECT_EXIT(
            {
                std::cerr << default_schema_source() << '\n';
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "source=embedded")
            << c.why;
    }
    fs::remove_all(dir);
}

TEST_F(DefaultSchema, IsTheSameHandleOnEveryCall) {
    EXPECT_EXIT(
        {
            const SimpleYAMLParser* first = &gaussian::default_keyword_schema();
            const SimpleYAMLParser* second = &gaussian::default_keyword_schema();
            const std::string* path = &gaussian::default_route_schema_path();
            const bool same = first == second && path == &gaussian::default_route_schema_path() &&
                              &first->model() == &second->model();
            std::cerr << (same ? "same" : "different") << '\n';
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "same");
}

}  // namespace
