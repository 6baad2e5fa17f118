/*
 * Tests the resource lookup: how a logical name is normalised into layout candidates, which search
 * bases come from the working directory, a hint path and the executable's directory, and the order
 * in which locate_file tries the environment variables, explicit candidates, run-time roots and
 * those bases. The helper classes set environment variables, change the working directory, or
 * create temporary and build-tree files. Each one undoes its change in its destructor, so later
 * tests start from the same state. The ResourceTest fixture clears the run-time roots around each
 * test, because the library keeps them across calls. load_text is checked for byte-exact reads and
 * for the exact text of its not-found and open-failure exceptions.
 */
#include "core/resource.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace resource = tarn::core::resource;
using Strings = std::vector<std::string>;

// A name that exists in no real resource tree: the executable's ancestors
// reach the source tree, whose resources/ directory is searched too. Its
// top folder carries the process id, because some tests put the file next
// to the test executable, which every test process of this program shares
// when the suite runs in parallel.
const std::string kTopFolder = "tarn-resource-test-" + std::to_string(::getpid());
// The name has a folder and a file below the top folder, so each layout join (resources/,
// share/tarnlib/, bare) puts the file two directories deep under the base.
const std::string kName = kTopFolder + "/data/sample.txt";

/// Sets or unsets one environment variable and puts the old value back.
class ScopedEnv {
public:
    // The old value is read before the first set. An unset variable leaves old_ empty, so the
    // destructor unsets it again instead of leaving it set to an empty string.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        set(value);
    }
    // A test that makes a local ScopedEnv on a variable the fixture also holds unwinds correctly.
    // The local object is destroyed first and restores the fixture's unset state, then the fixture
    // restores the process's original value.
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Overwrite flag 1 replaces any existing value. An empty optional unsets the variable, which
    // is distinct from setting it to an empty string; the resource-file test uses both.
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    // Empty when the variable was unset at construction.
    std::optional<std::string> old_;
};

/// Changes the working directory for one scope.
class ScopedCwd {
public:
    // old_ is captured in the initialiser, before the directory changes, so the destructor returns
    // to the directory that was current when the scope began.
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() {
        // The error_code overload keeps the destructor from throwing, for instance if the old
        // directory can no longer be entered.
        std::error_code error;
        fs::current_path(old_, error);
    }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    fs::path old_;
};

/// A fresh directory under the system temporary directory, removed with
/// everything in it. Its path is canonical so it compares equal to what the
/// working-directory query reports after changing into it.
class TempDir {
public:
    TempDir() {
        // The counter keeps several directories in one process apart; the pid in the name keeps
        // parallel test processes apart.
        static int counter = 0;
        // canonical resolves any link in the temporary-directory path. Without it, strings built
        // from path_ could differ from fs::current_path() after ScopedCwd enters them, and the
        // search-base tests compare strings directly.
        const fs::path base = fs::canonical(fs::temp_directory_path());
        path_ = base / ("tarn-resource-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(counter++));
        // Clears anything left by an earlier process that had the same pid and counter.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Creates missing parent directories and writes in binary mode, so carriage returns, NUL and high
// bytes are stored unchanged. The stream is closed when the function returns, so a lookup that
// follows reads the full content. The returned string is what tests compare lookup results
// against.
std::string write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path.string();
}

// Built from the library's own executable-path query, so it can be compared as a string with the
// executable bases that collect_search_bases reports.
fs::path executable_dir() { return fs::path(resource::current_executable_path()).parent_path(); }

/// Puts kName under the executable's directory (the build tree) for one
/// test, in the resources/ layout or the bare one, and removes it again.
class ExeDirFile {
public:
    // created_resources_ is decided before write_file creates anything. The destructor therefore
    // removes resources/ only if this object made it, never a directory that was already there.
    // top_ is the pid folder, so removing it takes every directory write_file created below the
    // base.
    ExeDirFile(bool resources_layout, const std::string& content) {
        const fs::path dir = executable_dir();
        created_resources_ = resources_layout && !fs::exists(dir / "resources");
        const fs::path base = resources_layout ? dir / "resources" : dir;
        top_ = base / kTopFolder;
        path_ = write_file(base / kName, content);
    }
    ~ExeDirFile() {
        std::error_code error;
        fs::remove_all(top_, error);
        if (created_resources_) {
            // Removing a directory this way succeeds only when it is empty. If another ExeDirFile
            // still has files under resources/, the error is recorded and the directory stays.
            fs::remove(executable_dir() / "resources", error);
        }
    }
    ExeDirFile(const ExeDirFile&) = delete;
    ExeDirFile& operator=(const ExeDirFile&) = delete;

    const std::string& path() const { return path_; }

private:
    fs::path top_;
    std::string path_;
    bool created_resources_ = false;
};

/// Every test starts with no resource variables and no run-time roots.
class ResourceTest : public ::testing::Test {
protected:
    // Run-time roots persist in the library between tests, so they are cleared before and after
    // each one. The two ScopedEnv members unset the resource variables when the fixture is built
    // and restore them when it is destroyed.
    void SetUp() override { resource::clear_runtime_resource_roots(); }
    void TearDown() override { resource::clear_runtime_resource_roots(); }

    ScopedEnv file_env_{"TARNLIB_RESOURCE_FILE", std::nullopt};
    ScopedEnv root_env_{"TARNLIB_RESOURCE_ROOT", std::nullopt};
    TempDir tmp_;
};

struct NameCase {
    std::string name;
    std::string normalised;  ///< empty: no layouts at all
};

// Each case gives the normalised form, and the expected list is built from it: any non-empty form
// yields three candidates in the order resources/, share/tarnlib/, bare. For example,
// "/resources/schemas/x.yaml" loses its leading slash and then its resources/ prefix. It therefore
// yields resources/schemas/x.yaml, share/tarnlib/schemas/x.yaml and schemas/x.yaml.
TEST(LogicalCandidates, NormaliseSeparatorsLeadingSlashesAndPrefixes) {
    const NameCase cases[] = {
        {"\\resources\\schemas\\x.yaml", "schemas/x.yaml"},
        {"/resources/schemas/x.yaml", "schemas/x.yaml"},
        {"//schemas/x.yaml", "schemas/x.yaml"},
        {"share/tarnlib/schemas/x.yaml", "schemas/x.yaml"},
        {"schemas/x.yaml", "schemas/x.yaml"},
        {"schemas\\x.yaml", "schemas/x.yaml"},
        // The two prefixes are tested in this order only, each once.
        {"resources/share/tarnlib/x", "x"},
        {"share/tarnlib/resources/x", "resources/x"},
        {"resources/resources/x", "resources/x"},
        {"share/tarnlib/share/tarnlib/x", "share/tarnlib/x"},
        {"resources", "resources"},  // no separator, so not the prefix
        {"resourcesx/y", "resourcesx/y"},
        {"", ""},
        {"///", ""},
        {"\\\\", ""},
        {"resources/", ""},
        {"/resources/share/tarnlib/", ""},
    };
    for (const auto& c : cases) {
        // An empty normalised form expects no candidates at all; this covers names made only of
        // slashes or only of prefixes.
        const Strings expected = c.normalised.empty()
                                     ? Strings{}
                                     : Strings{"resources/" + c.normalised,
                                               "share/tarnlib/" + c.normalised, c.normalised};
        EXPECT_EQ(resource::logical_candidates(c.name), expected) << "name '" << c.name << "'";
    }
}

TEST(GetenvString, NullUnsetAndSet) {
    // A null name and an unset variable both read as an empty string. A set value comes back with
    // its surrounding spaces, untrimmed.
    EXPECT_EQ(resource::getenv_string(nullptr), "");
    ScopedEnv var("TARN_RESOURCE_TEST_VARIABLE", std::nullopt);
    EXPECT_EQ(resource::getenv_string("TARN_RESOURCE_TEST_VARIABLE"), "");
    var.set(" a value ");
    EXPECT_EQ(resource::getenv_string("TARN_RESOURCE_TEST_VARIABLE"), " a value ");
}

TEST_F(ResourceTest, IsRegularFilePathFollowsLinksAndNeverThrows) {
    const fs::path dir = tmp_.path();
    const std::string file = write_file(dir / "file.txt", "x");
    fs::create_symlink(dir / "file.txt", dir / "link-to-file");
    fs::create_symlink(dir / "missing", dir / "broken-link");
    fs::create_symlink(dir / "loop-b", dir / "loop-a");
    fs::create_symlink(dir / "loop-a", dir / "loop-b");
    fs::create_directory(dir / "subdir");
    struct Case {
        std::string path;
        bool regular;
    };
    const Case cases[] = {
        {file, true},
        {(dir / "link-to-file").string(), true},
        {"", false},
        {(dir / "missing").string(), false},
        {(dir / "subdir").string(), false},
        {(dir / "broken-link").string(), false},
        {(dir / "loop-a").string(), false},
        {(dir / "file.txt" / "below-a-file").string(), false},  // ENOTDIR
        {"/dev/null", false},
        {std::string(5000, 'a'), false},  // ENAMETOOLONG
    };
    for (const auto& c : cases) {
        // result starts at the opposite of the expected value. A call that throws therefore also
        // fails the equality check below, not only the no-throw check.
        bool result = !c.regular;
        EXPECT_NO_THROW(result = resource::is_regular_file_path(c.path)) << c.path;
        EXPECT_EQ(result, c.regular) << c.path;
    }
}

TEST(CurrentExecutablePath, NamesThisTestProgram) {
    const fs::path exe = resource::current_executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(exe.is_absolute());
    // The test binary must be named core_tests. The result must be absolute and must name an
    // existing regular file.
    EXPECT_EQ(exe.filename(), "core_tests");
    EXPECT_TRUE(resource::is_regular_file_path(exe.string()));
}

TEST_F(ResourceTest, RuntimeRootsAreNormalisedAndUnique) {
    const std::string a = (tmp_.path() / "a").string();
    const std::string b = (tmp_.path() / "b").string();
    resource::add_runtime_resource_root("");
    EXPECT_TRUE(resource::runtime_resource_roots().empty());
    // Roots are stored lexically normalised without a trailing separator. So a+"/", a, a+"//" and
    // a+"/../a" all count as one root, and b+"/./" becomes b. First insertion order is kept and
    // the empty string is ignored. "/" stays the filesystem root, and a relative root stays
    // relative.
    resource::add_runtime_resource_root(a + "/");
    resource::add_runtime_resource_root(a);
    resource::add_runtime_resource_root(a + "//");
    resource::add_runtime_resource_root(b + "/./");
    resource::add_runtime_resource_root(a + "/../a");
    EXPECT_EQ(resource::runtime_resource_roots(), (Strings{a, b}));
    resource::add_runtime_resource_root("/");
    resource::add_runtime_resource_root("rel/dir/");
    EXPECT_EQ(resource::runtime_resource_roots(), (Strings{a, b, "/", "rel/dir"}));
    resource::clear_runtime_resource_roots();
    EXPECT_TRUE(resource::runtime_resource_roots().empty());
}

TEST_F(ResourceTest, TriesEachSourceInOrder) {
    // One copy of the resource in every place the lookup reaches in a test;
    // each try removes the copy just found, so the next one must win. The
    // fixed build and install directories hold no such name.
    const fs::path t = tmp_.path();
    const fs::path cwd = t / "work";
    const fs::path hint_dir = t / "hint" / "sub";
    fs::create_directories(cwd);
    fs::create_directories(hint_dir);
    const std::string hint = (hint_dir / "input.gjf").string();

    const std::string env_file = write_file(t / "env-file.txt", "env file");
    const std::string candidate = write_file(t / "candidate.txt", "candidate");
    const std::string env_root_file = write_file(t / "env-root" / kName, "env root");
    const std::string runtime_file = write_file(t / "runtime-root" / kName, "runtime root");
    ScopedEnv file_env("TARNLIB_RESOURCE_FILE", env_file);
    ScopedEnv root_env("TARNLIB_RESOURCE_ROOT", (t / "env-root").string());
    resource::add_runtime_resource_root((t / "runtime-root").string());

    // order lists the expected winners from highest to lowest priority. It starts with the
    // resource-file variable, the explicit candidate, the resource-root variable and the run-time
    // root. Next come the resources/, share/tarnlib/ and bare layouts, first for the working
    // directory and then for the hint's directory. Last come the hint's parent and the executable
    // directory's resources/ and bare layouts.
    std::vector<std::string> order = {env_file, candidate, env_root_file, runtime_file};
    for (const fs::path& base : {cwd, hint_dir}) {
        order.push_back(write_file(base / "resources" / kName, base.string() + " resources"));
        order.push_back(write_file(base / "share/tarnlib" / kName, base.string() + " share"));
        order.push_back(write_file(base / kName, base.string() + " bare"));
    }
    // With depth 2 the hint's ancestors are searched too. t/hint is one level above hint_dir, and
    // only its resources/ layout holds a copy.
    order.push_back(write_file(t / "hint" / "resources" / kName, "hint parent"));
    const ExeDirFile exe_resources(true, "exe resources");
    const ExeDirFile exe_bare(false, "exe bare");
    order.push_back(exe_resources.path());
    order.push_back(exe_bare.path());

    const ScopedCwd in_work(cwd);
    // Each step expects the highest source still present and then deletes it, so the next lower
    // source becomes the winner. Once all are gone, the lookup returns an empty string.
    for (const auto& expected : order) {
        EXPECT_EQ(resource::locate_file(kName, hint, {candidate}, 2), expected);
        fs::remove(expected);
    }
    EXPECT_EQ(resource::locate_file(kName, hint, {candidate}, 2), "");
}

TEST_F(ResourceTest, WorkingDirectoryBeatsExecutableDirectory) {
    const ExeDirFile exe_resources(true, "exe");
    const std::string in_cwd = write_file(tmp_.path() / kName, "cwd");
    // Before the directory change, the process's own working directory holds no pid-named copy, so
    // the build-tree copy wins. After the change, the bare copy in tmp_ comes first, and load_text
    // reads through the same lookup.
    EXPECT_EQ(resource::locate_file(kName, "", {}, 0), exe_resources.path());
    const ScopedCwd in_tmp(tmp_.path());
    EXPECT_EQ(resource::locate_file(kName, "", {}, 0), in_cwd);
    EXPECT_EQ(resource::load_text(kName, "", {}, 0), "cwd");
}

// Names that normalise to nothing fail even though the resource-file variable and a candidate name
// an existing file. Any non-empty name, even a real schema path, is answered with the variable's
// file.
TEST_F(ResourceTest, EmptyOrSlashOnlyNameFindsNothingWhateverTheEnvironment) {
    const std::string file = write_file(tmp_.path() / "any.txt", "x");
    ScopedEnv file_env("TARNLIB_RESOURCE_FILE", file);
    for (const std::string name : {"", "/", "///", "resources/", "share/tarnlib/"}) {
        EXPECT_EQ(resource::locate_file(name, "", {file}, 6), "") << "name '" << name << "'";
    }
    EXPECT_EQ(resource::locate_file("x", "", {}, 6), file);
    EXPECT_EQ(resource::locate_file("schemas/input/gaussian_route.yaml", "", {}, 6), file);
}

// The variable's value is returned as written when it names a regular file. A directory, a missing
// file, a broken link or an empty value makes the lookup fall through to the explicit candidate.
TEST_F(ResourceTest, ResourceFileVariableIsUsedOnlyForARegularFile) {
    const fs::path t = tmp_.path();
    const std::string fallback = write_file(t / "fallback.txt", "fallback");
    const std::string file = write_file(t / "file.txt", "file");
    fs::create_directory(t / "dir");
    fs::create_symlink(t / "missing", t / "broken");
    struct Case {
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {file, file},
        {t.string() + "/./file.txt", t.string() + "/./file.txt"},  // returned unchanged
        {(t / "dir").string(), fallback},
        {(t / "missing.txt").string(), fallback},
        {(t / "broken").string(), fallback},
        {"", fallback},
    };
    for (const auto& c : cases) {
        ScopedEnv file_env("TARNLIB_RESOURCE_FILE", c.value);
        EXPECT_EQ(resource::locate_file(kName, "", {fallback}, 0), c.expected) << c.value;
    }
}

// Depth -1 keeps only the working-directory base, so these hits come from the roots. The run-time
// root matches after the caller's /resources/ prefix is stripped, and its trailing slash does not
// matter. Once the resource-root variable is set, it wins over the run-time root, even for a
// share/tarnlib/ spelling.
TEST_F(ResourceTest, ResourceRootAndRuntimeRootsJoinTheNormalisedName) {
    const fs::path t = tmp_.path();
    const std::string under_env = write_file(t / "env" / kName, "env");
    const std::string under_runtime = write_file(t / "runtime" / kName, "runtime");
    resource::add_runtime_resource_root((t / "runtime").string() + "/");
    EXPECT_EQ(resource::locate_file("/resources/" + kName, "", {}, -1), under_runtime);
    ScopedEnv root_env("TARNLIB_RESOURCE_ROOT", (t / "env").string());
    EXPECT_EQ(resource::locate_file("share/tarnlib/" + kName, "", {}, -1), under_env);
    // The root holds the name directly, not in one of the base layouts.
    root_env.set((t / "env" / "..").string());
    // env/.. is t, which holds kName only below env/ and runtime/, so the variable misses and the
    // run-time root answers.
    EXPECT_EQ(resource::locate_file(kName, "", {}, -1), under_runtime);
}

TEST_F(ResourceTest, FindsTheSourceTreeResourcesThroughTheBuildSetting) {
    // The build points the lookup at the source tree's resources/ directory;
    // its README stands in for a data file. Searched from an unrelated
    // directory with no base ancestors, only that setting can find it.
    const fs::path in_tree = fs::path(TARN_SOURCE_DIR) / "resources" / "README.md";
    ASSERT_TRUE(fs::is_regular_file(in_tree));
    const ScopedCwd in_tmp(tmp_.path());
    const std::string found = resource::locate_file("resources/README.md", "", {}, -1);
    ASSERT_FALSE(found.empty());
    // equivalent compares the files themselves, not how the two paths are spelled.
    EXPECT_TRUE(fs::equivalent(found, in_tree));
    // A run-time root still comes first.
    const std::string in_root = write_file(tmp_.path() / "root" / "README.md", "root");
    resource::add_runtime_resource_root((tmp_.path() / "root").string());
    EXPECT_EQ(resource::locate_file("README.md", "", {}, -1), in_root);
}

TEST_F(ResourceTest, DepthLimitsHintAndExecutableAncestors) {
    const fs::path t = tmp_.path();
    const fs::path cwd = t / "cwd";
    fs::create_directories(cwd);
    const fs::path h1 = t / "h1";
    const fs::path h3 = h1 / "h2" / "h3";
    fs::create_directories(h3);
    const std::string hint = (h3 / "input.gjf").string();
    const fs::path exe = executable_dir();
    const ScopedCwd in_cwd(cwd);

    // Depth -1 yields only the working directory. Depth n adds the hint's directory with n
    // ancestors, then the executable's directory with n ancestors, in that order. With depth 2
    // that is cwd, h3, h2, h1, exe, exe's parent and exe's grandparent.
    EXPECT_EQ(resource::collect_search_bases(hint, -1), (Strings{cwd.string()}));
    EXPECT_EQ(resource::collect_search_bases(hint, 0),
              (Strings{cwd.string(), h3.string(), exe.string()}));
    EXPECT_EQ(resource::collect_search_bases(hint, 2),
              (Strings{cwd.string(), h3.string(), h3.parent_path().string(), h1.string(),
                       exe.string(), exe.parent_path().string(),
                       exe.parent_path().parent_path().string()}));
    EXPECT_EQ(resource::collect_search_bases("", 0), (Strings{cwd.string(), exe.string()}));

    // Deep enough to reach the root from both sides: it is listed once.
    const Strings all = resource::collect_search_bases(hint, 100);
    EXPECT_EQ(std::count(all.begin(), all.end(), "/"), 1);
    // Duplicates are dropped across groups, so even at depth 100 the executable directory appears
    // only once.
    EXPECT_EQ(std::count(all.begin(), all.end(), exe.string()), 1);

    // The same limits seen through a lookup: a file two levels above the
    // hint's directory needs depth 2.
    const std::string in_h1 = write_file(h1 / "resources" / kName, "h1");
    EXPECT_EQ(resource::locate_file(kName, hint, {}, 1), "");
    EXPECT_EQ(resource::locate_file(kName, hint, {}, 2), in_h1);
    const std::string in_h3 = write_file(h3 / kName, "h3");
    // A copy in h3 itself is found at depth 0, because the hint's own directory is a base there.
    // Depth -1 drops the hint group entirely, so only a copy in the working directory is found, as
    // the next two lines show.
    EXPECT_EQ(resource::locate_file(kName, hint, {}, 0), in_h3);
    EXPECT_EQ(resource::locate_file(kName, hint, {}, -1), "");
    const std::string in_cwd_file = write_file(cwd / kName, "cwd");
    EXPECT_EQ(resource::locate_file(kName, hint, {}, -1), in_cwd_file);
}

TEST_F(ResourceTest, BareFileNameHintSearchesTheWorkingDirectoryAndItsAncestors) {
    const fs::path t = tmp_.path();
    const fs::path cwd = t / "a" / "b";
    fs::create_directories(cwd);
    const ScopedCwd in_cwd(cwd);
    const fs::path exe = executable_dir();
    // A hint with no directory part takes the working directory as its directory, so the working
    // directory's ancestors join the list. Here cwd is t/a/b and depth 1 adds t/a, while the
    // hint's own directory, equal to cwd, is not repeated.
    EXPECT_EQ(resource::collect_search_bases("input.gjf", 1),
              (Strings{cwd.string(), (t / "a").string(), exe.string(), exe.parent_path().string()}));
    const std::string above = write_file(t / "a" / "share/tarnlib" / kName, "above");
    // Depth 0 searches only t/a/b, which has no share/tarnlib copy; depth 1 reaches t/a, where it
    // sits.
    EXPECT_EQ(resource::locate_file(kName, "input.gjf", {}, 0), "");
    EXPECT_EQ(resource::locate_file(kName, "input.gjf", {}, 1), above);
    // Without a hint the working directory's ancestors are not searched.
    EXPECT_EQ(resource::locate_file(kName, "", {}, 1), "");
}

TEST_F(ResourceTest, WorkingDirectoryEqualToExecutableDirectoryIsListedOnce) {
    const fs::path exe = executable_dir();
    const ScopedCwd in_exe(exe);
    // The working directory and the executable directory are the same path, so it is listed once.
    // At depth 1 its parent is added once as well.
    EXPECT_EQ(resource::collect_search_bases("", 0), (Strings{exe.string()}));
    EXPECT_EQ(resource::collect_search_bases("", 1),
              (Strings{exe.string(), exe.parent_path().string()}));
}

TEST_F(ResourceTest, SearchFileFormsAndExtraRoots) {
    const fs::path t = tmp_.path();
    const fs::path cwd = t / "cwd";
    const std::string in_extra = write_file(t / "extra" / "conf" / "x.txt", "extra");
    const std::string in_cwd = write_file(cwd / "x.txt", "cwd");
    const std::string direct = write_file(t / "direct.txt", "direct");
    const std::string by_env = write_file(t / "env.txt", "env");
    // t/cwd holds x.txt but not conf/x.txt, and t/extra holds only conf/x.txt, which separates the
    // base search from the extra-root search.
    const ScopedCwd in_cwd_scope(cwd);

    // Relative candidates: bases first, then the extra roots; the result is
    // the lexically normal join.
    EXPECT_EQ(resource::search_file(Strings{}, {}, {"conf/./x.txt", "x.txt"}, "",
                                    {(t / "extra").string()}, -1),
              in_cwd);
    // With only conf/./x.txt, the working directory misses. The extra root then gives
    // t/extra/conf/x.txt, with the ./ removed.
    EXPECT_EQ(resource::search_file(Strings{}, {}, {"conf/./x.txt"}, "",
                                    {(t / "extra").string()}, -1),
              in_extra);
    // A direct candidate is returned as given, before any base.
    const std::string spelled = "../direct.txt";
    // "missing" does not exist, so the second direct candidate wins. It is returned in the
    // caller's relative spelling, which resolves against t/cwd.
    EXPECT_EQ(resource::search_file(Strings{}, {"missing", spelled}, {"x.txt"}, "", {}, -1),
              spelled);
    // Environment variables in order; unset ones and directories are passed.
    ScopedEnv unset("TARN_RESOURCE_TEST_UNSET", std::nullopt);
    ScopedEnv dir_var("TARN_RESOURCE_TEST_DIR", t.string());
    ScopedEnv file_var("TARN_RESOURCE_TEST_FILE", "../env.txt");
    // The unset variable is skipped, and the DIR variable is passed over because it names a
    // directory. FILE's relative value resolves from t/cwd to env.txt and is returned as written,
    // ahead of the direct candidate.
    EXPECT_EQ(resource::search_file(
                  Strings{"TARN_RESOURCE_TEST_UNSET", "TARN_RESOURCE_TEST_DIR",
                          "TARN_RESOURCE_TEST_FILE"},
                  {direct}, {"x.txt"}, "", {}, -1),
              "../env.txt");
    // The single-variable form is the same search without extra roots.
    EXPECT_EQ(resource::search_file("TARN_RESOURCE_TEST_FILE", {"x.txt"}, "", {direct}, -1),
              "../env.txt");
    EXPECT_EQ(resource::search_file("TARN_RESOURCE_TEST_UNSET", {"x.txt"}, "", {direct}, -1),
              direct);
    // conf/x.txt exists only under t/extra, which this form does not search, and no direct
    // candidate is given, so nothing is found.
    EXPECT_EQ(resource::search_file("TARN_RESOURCE_TEST_UNSET", {"conf/x.txt"}, "", {}, -1), "");
}

TEST_F(ResourceTest, LoadTextReturnsTheBytesAsStored) {
    // The explicit length of 20 keeps the embedded NUL, where the C-string constructor would stop.
    // The read must return the CRLF, the NUL and the byte above 127 unchanged.
    const std::string content("line one\r\nline\0two\n\xff", 20);
    write_file(tmp_.path() / kName, content);
    const ScopedCwd in_tmp(tmp_.path());
    EXPECT_EQ(resource::load_text(kName, "", {}, 0), content);
    // The backslash spelling with a resources prefix normalises to kName and reaches the same
    // file.
    EXPECT_EQ(resource::load_text("\\resources\\" + kName, "", {}, 0), content);
}

TEST_F(ResourceTest, LoadTextMissingResourceNamesTheCallersSpelling) {
    const ScopedCwd in_tmp(tmp_.path());
    // The message repeats the name as passed, backslashes included. Empty and slash-only names
    // throw too, with their own spelling.
    for (const std::string name : {"\\resources\\tarn-resource-test\\absent.yaml", "", "///"}) {
        try {
            (void)resource::load_text(name, "", {}, 0);
            ADD_FAILURE() << "no exception for '" << name << "'";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "tarnlib resource not found: " + name);
        }
    }
}

TEST_F(ResourceTest, LoadTextFileThatCannotBeOpened) {
    // A mode-000 file cannot be opened except by a privileged user; a
    // write-only kernel attribute cannot be read even by one.
    const std::string locked = write_file(tmp_.path() / "locked.txt", "x");
    fs::permissions(locked, fs::perms::none);
    std::string unopenable;
    for (const std::string& path : {locked, std::string("/sys/bus/pci/rescan")}) {
        // Only a path that passes the regular-file check yet fails to open exercises the open
        // error. For a privileged user the mode-000 file opens, so the loop tries the next path.
        // If neither qualifies, the test is skipped.
        if (resource::is_regular_file_path(path) && !std::ifstream(path).is_open()) {
            unopenable = path;
            break;
        }
    }
    if (unopenable.empty()) {
        GTEST_SKIP() << "no regular file here that cannot be opened";
    }
    try {
        (void)resource::load_text(kName, "", {unopenable}, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "failed to open tarnlib resource: " + unopenable);
    }
}

// Each fault has to make only its own try fail, with no exception. The faults are a broken link in
// the working directory's resources layout, a link loop in both variables, a missing run-time
// root, a loop as an explicit candidate, and a closed directory above the hint and the second
// candidate.
TEST_F(ResourceTest, FilesystemFaultsOnlyMakeTriesFail) {
    const fs::path t = tmp_.path();
    // Broken links and link loops in every place a path is tried.
    fs::create_directories(t / "cwd" / "resources" / kTopFolder / "data");
    fs::create_symlink(t / "missing", t / "cwd" / "resources" / kName);
    fs::create_symlink(t / "loop-b", t / "loop-a");
    fs::create_symlink(t / "loop-a", t / "loop-b");
    ScopedEnv file_env("TARNLIB_RESOURCE_FILE", (t / "loop-a").string());
    ScopedEnv root_env("TARNLIB_RESOURCE_ROOT", (t / "loop-a").string());
    resource::add_runtime_resource_root((t / "missing").string());
    // A directory without permissions on the way to a candidate.
    fs::create_directories(t / "closed" / "inner");
    write_file(t / "closed" / "inner" / "x.txt", "x");
    fs::permissions(t / "closed", fs::perms::none);
    const ScopedCwd in_cwd(t / "cwd");
    std::string found = "unset";
    EXPECT_NO_THROW(found = resource::locate_file(
                        kName, (t / "closed" / "inner" / "input.gjf").string(),
                        {(t / "loop-a").string(), (t / "closed" / "inner" / "x.txt").string()}, 3));
    // Permissions are restored before the checks below. This lets the following load_text and
    // TempDir's removal enter the directory.
    fs::permissions(t / "closed", fs::perms::owner_all);
    // A privileged user passes the closed directory; nobody else does.
    EXPECT_EQ(found, ::geteuid() == 0 ? (t / "closed/inner/x.txt").string() : "");
    // With the directory open again, the same candidate is read, which shows the earlier miss came
    // from the permissions.
    EXPECT_EQ(resource::load_text(kName, "", {(t / "closed/inner/x.txt").string()}, 0), "x");
}

TEST_F(ResourceTest, RemovedWorkingDirectoryIsSkippedWithTheHint) {
    const fs::path t = tmp_.path();
    const fs::path gone = t / "gone";
    fs::create_directories(gone);
    const std::string beside_hint = write_file(t / "hint" / kName, "hint");
    const std::string hint = (t / "hint" / "input.gjf").string();
    const ScopedCwd in_gone(gone);
    // Removing the current directory leaves the process in a directory that no longer exists, so
    // the working-directory query fails from here on.
    fs::remove(gone);
    std::vector<std::string> bases;
    EXPECT_NO_THROW(bases = resource::collect_search_bases(hint, 0));
    // Without a working directory the hint's group is dropped too.
    EXPECT_EQ(bases, (Strings{executable_dir().string()}));
    std::string found = "unset";
    EXPECT_NO_THROW(found = resource::locate_file(kName, hint, {}, 0));
    EXPECT_EQ(found, "");
    // An explicit candidate is tried without any search base, so it is still found.
    EXPECT_EQ(resource::locate_file(kName, hint, {beside_hint}, 0), beside_hint);
}

}  // namespace
