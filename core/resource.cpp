#include "core/resource.hpp"

#include "core/file.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace tarn::core::resource {

namespace fs = std::filesystem;

namespace {

#ifdef TARN_BUILD_RESOURCE_DIR
constexpr const char* kBuildResourceDir = TARN_BUILD_RESOURCE_DIR;
#else
constexpr const char* kBuildResourceDir = "";
#endif

constexpr const char* kInstallResourceDir = "/usr/local/share/tarnlib";
constexpr std::string_view kResourcesPrefix = "resources/";
constexpr std::string_view kSharePrefix = "share/tarnlib/";

bool starts_with(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

/// Turns a caller's spelling into the relative name searched for: '/'
/// separators, no leading '/', and no "resources/" or "share/tarnlib/"
/// prefix (tested in that order, each removed at most once), so a name
/// copied from either the source tree or an install tree still works.
std::string normalize_logical_name(std::string name) {
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    name.erase(0, name.find_first_not_of('/'));
    if (starts_with(name, kResourcesPrefix)) {
        name.erase(0, kResourcesPrefix.size());
    }
    if (starts_with(name, kSharePrefix)) {
        name.erase(0, kSharePrefix.size());
    }
    return name;
}

/// Lexically normal form without a trailing separator (a root keeps its
/// own), so "dir" and "dir/" compare equal.
fs::path normalize_path(const fs::path& p) {
    fs::path result = p.lexically_normal();
    while (!result.empty() && result != result.root_path() && result.filename().empty()) {
        result = result.parent_path();
    }
    return result;
}

void push_unique(std::vector<fs::path>& list, const fs::path& p) {
    if (p.empty()) {
        return;
    }
    fs::path normal = normalize_path(p);
    for (const auto& entry : list) {
        if (entry == normal) {
            return;
        }
    }
    list.push_back(std::move(normal));
}

void push_unique_string(std::vector<std::string>& list, const std::string& s) {
    for (const auto& entry : list) {
        if (entry == s) {
            return;
        }
    }
    list.push_back(s);
}

/// Appends `base` and at most `depth` of its ancestors.
void append_base_and_parents(std::vector<fs::path>& list, const fs::path& base, int depth) {
    if (base.empty() || depth < 0) {
        return;
    }
    fs::path cur = base;
    for (int i = 0; i <= depth; ++i) {
        push_unique(list, cur);
        if (!cur.has_parent_path() || cur.parent_path() == cur) {
            break;
        }
        cur = cur.parent_path();
    }
}

/// Every layout is tried in one base before the next base is looked at.
std::string search_relative_candidates(const std::vector<fs::path>& bases,
                                       const std::vector<std::string>& candidates) {
    for (const auto& base : bases) {
        for (const auto& candidate : candidates) {
            const std::string p = (base / candidate).lexically_normal().string();
            if (is_regular_file_path(p)) {
                return p;
            }
        }
    }
    return {};
}

std::vector<fs::path>& runtime_resource_root_storage() {
    static std::vector<fs::path> roots;
    return roots;
}

std::mutex& runtime_resource_root_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string> to_strings(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& p : paths) {
        out.push_back(p.string());
    }
    return out;
}

}  // namespace

std::string getenv_string(const char* name) {
    if (name == nullptr) {
        return {};
    }
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool is_regular_file_path(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    const bool regular = fs::is_regular_file(path, error);
    return !error && regular;
}

std::string current_executable_path() {
#if defined(__linux__)
    std::vector<char> buffer(1024, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (length < 0) {
            return {};
        }
        const auto size = static_cast<std::size_t>(length);
        if (size < buffer.size() - 1) {
            return std::string(buffer.data(), size);
        }
        // The link may have been cut short: try again with twice the room.
        buffer.assign(buffer.size() * 2, '\0');
    }
#else
    return {};
#endif
}

std::vector<std::string> collect_search_bases(const std::string& hint, int depth) {
    std::vector<fs::path> bases;
    std::error_code cwd_error;
    const fs::path cwd = fs::current_path(cwd_error);
    if (!cwd_error) {
        push_unique(bases, cwd);
    }
    if (!hint.empty()) {
        fs::path hint_path(hint);
        std::error_code absolute_error;
        // A bare file name lives in the working directory.
        if (!hint_path.has_parent_path()) {
            hint_path = fs::absolute(hint_path, absolute_error);
        }
        if (!cwd_error && !absolute_error) {
            append_base_and_parents(bases, hint_path.parent_path(), depth);
        }
    }
    const std::string exe = current_executable_path();
    if (!exe.empty()) {
        append_base_and_parents(bases, fs::path(exe).parent_path(), depth);
    }
    return to_strings(bases);
}

std::vector<std::string> logical_candidates(const std::string& name) {
    const std::string n = normalize_logical_name(name);
    std::vector<std::string> out;
    if (n.empty()) {
        return out;
    }
    push_unique_string(out, std::string(kResourcesPrefix) + n);
    push_unique_string(out, std::string(kSharePrefix) + n);
    push_unique_string(out, n);
    return out;
}

std::string search_file(const std::vector<std::string>& env_names,
                        const std::vector<std::string>& direct_candidates,
                        const std::vector<std::string>& relative_candidates,
                        const std::string& hint,
                        const std::vector<std::string>& extra_roots, int depth) {
    for (const auto& env_name : env_names) {
        const std::string value = getenv_string(env_name.c_str());
        if (is_regular_file_path(value)) {
            return value;
        }
    }
    for (const auto& candidate : direct_candidates) {
        if (is_regular_file_path(candidate)) {
            return candidate;
        }
    }
    std::vector<fs::path> bases;
    for (const auto& base : collect_search_bases(hint, depth)) {
        push_unique(bases, base);
    }
    for (const auto& root : extra_roots) {
        push_unique(bases, root);
    }
    return search_relative_candidates(bases, relative_candidates);
}

std::string search_file(const std::string& env_name,
                        const std::vector<std::string>& relative_candidates,
                        const std::string& hint,
                        const std::vector<std::string>& direct_candidates, int depth) {
    return search_file(std::vector<std::string>{env_name}, direct_candidates, relative_candidates,
                       hint, {}, depth);
}

std::string locate_file(const std::string& name, const std::string& hint,
                        const std::vector<std::string>& candidates, int depth) {
    const std::string n = normalize_logical_name(name);
    if (n.empty()) {
        return {};
    }
    std::vector<std::string> direct = candidates;
    const std::string env_root = getenv_string("TARNLIB_RESOURCE_ROOT");
    if (!env_root.empty()) {
        push_unique_string(direct, (fs::path(env_root) / n).string());
    }
    for (const auto& root : runtime_resource_roots()) {
        push_unique_string(direct, (fs::path(root) / n).string());
    }
    for (const char* dir : {kBuildResourceDir, kInstallResourceDir}) {
        // Without a configured build directory the join would be relative to
        // the working directory, which the base search covers anyway.
        if (*dir != '\0') {
            push_unique_string(direct, (fs::path(dir) / n).string());
        }
    }
    return search_file({"TARNLIB_RESOURCE_FILE"}, direct, logical_candidates(n), hint, {}, depth);
}

std::string load_text(const std::string& name, const std::string& hint,
                      const std::vector<std::string>& candidates, int depth) {
    const std::string path = locate_file(name, hint, candidates, depth);
    if (path.empty()) {
        throw std::runtime_error("tarnlib resource not found: " + name);
    }
    std::string content;
    if (read_file(path, content) != FileReadStatus::Ok) {
        throw std::runtime_error("failed to open tarnlib resource: " + path);
    }
    return content;
}

void add_runtime_resource_root(const std::string& root) {
    if (root.empty()) {
        return;
    }
    fs::path normal = normalize_path(root);
    const std::lock_guard<std::mutex> lock(runtime_resource_root_mutex());
    auto& roots = runtime_resource_root_storage();
    for (const auto& entry : roots) {
        if (entry == normal) {
            return;
        }
    }
    roots.push_back(std::move(normal));
}

void clear_runtime_resource_roots() {
    const std::lock_guard<std::mutex> lock(runtime_resource_root_mutex());
    runtime_resource_root_storage().clear();
}

std::vector<std::string> runtime_resource_roots() {
    const std::lock_guard<std::mutex> lock(runtime_resource_root_mutex());
    return to_strings(runtime_resource_root_storage());
}

}  // namespace tarn::core::resource
