#pragma once
// Finding the library's data files (resources) by a logical name such as
// "schemas/input/gaussian_route.yaml".
//
// A lookup tries, in this order: the file named by TARNLIB_RESOURCE_FILE;
// the caller's explicit candidates; TARNLIB_RESOURCE_ROOT/name; each
// run-time root/name; the build-time resource directory/name;
// /usr/local/share/tarnlib/name; then, for each search base (working
// directory, hint directory and its ancestors, executable directory and its
// ancestors), base/resources/name, base/share/tarnlib/name and base/name.
// Nothing is cached: every lookup searches anew and reads the environment
// afresh. Lookups never throw for a missing file or a filesystem error.

#include <string>
#include <vector>

namespace tarn::core::resource {

/// Path of the first regular file found for the logical name `name`, or an
/// empty string. `hint` names a file whose directory (and up to `depth`
/// ancestors) is searched; `candidates` are paths tried before any root.
/// An empty name (or one made only of '/') finds nothing, whatever the
/// environment says.
std::string locate_file(const std::string& name, const std::string& hint,
                        const std::vector<std::string>& candidates, int depth);

/// Whole content (bytes as stored) of the file `locate_file` finds.
/// Throws std::runtime_error when nothing is found or the file cannot be
/// opened.
std::string load_text(const std::string& name, const std::string& hint,
                      const std::vector<std::string>& candidates, int depth);

/// General search: the first of `env_names` whose value names a regular
/// file, else the first regular file of `direct_candidates`, else the first
/// base/relative candidate over the search bases of `hint` and `depth`
/// followed by `extra_roots`. Empty string when nothing is found.
std::string search_file(const std::vector<std::string>& env_names,
                        const std::vector<std::string>& direct_candidates,
                        const std::vector<std::string>& relative_candidates,
                        const std::string& hint,
                        const std::vector<std::string>& extra_roots, int depth);

/// The same search with one environment variable and no extra roots.
std::string search_file(const std::string& env_name,
                        const std::vector<std::string>& relative_candidates,
                        const std::string& hint,
                        const std::vector<std::string>& direct_candidates, int depth);

/// The layouts tried under each search base for `name`: "resources/" + n,
/// "share/tarnlib/" + n and n, where n is the normalised name; empty when n
/// is empty.
std::vector<std::string> logical_candidates(const std::string& name);

/// Search base directories in order: the working directory; the hint's
/// directory and up to `depth` ancestors; the executable's directory and up
/// to `depth` ancestors. No directory appears twice.
std::vector<std::string> collect_search_bases(const std::string& hint, int depth);

/// Path of the running executable, or an empty string when unknown.
std::string current_executable_path();

/// Registers a process-wide resource root (ignored when empty or already
/// registered; trailing separators do not make a root different).
void add_runtime_resource_root(const std::string& root);

/// Forgets every registered run-time root.
void clear_runtime_resource_roots();

/// A copy of the registered run-time roots, in registration order.
std::vector<std::string> runtime_resource_roots();

/// Value of the environment variable `name`; empty when `name` is null or
/// the variable is unset.
std::string getenv_string(const char* name);

/// True only when `path` is not empty and names an existing regular file
/// (symbolic links followed). Never throws: any error gives false.
bool is_regular_file_path(const std::string& path);

}  // namespace tarn::core::resource
