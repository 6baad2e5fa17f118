#pragma once
// Where the route schema comes from: the process-wide default schema, the
// resolution of a schema file path and the per-process cache of schema
// files.
//
// The default schema is, in order of preference: the YAML file named by
// TARN_G16_ROUTE_SCHEMA_YAML, the compiled-in image, the schema file at the
// default path; when none loads it is an empty, not-loaded model.

#include <string>

#include "input/gaussian/route_schema.hpp"

namespace tarn::input::gaussian {

/// Outcome of loading one schema file. `parser` shares the cached model and
/// is not to be used when `ok` is false.
struct CachedSchemaLoad {
    bool ok = false;
    SimpleYAMLParser parser;
};

/// Environment variable naming a YAML route schema that overrides the
/// compiled-in one.
inline constexpr const char* kRouteSchemaEnvVar = "TARN_G16_ROUTE_SCHEMA_YAML";
/// Logical resource name of the route schema document.
inline constexpr const char* kRouteSchemaResourceName = "schemas/input/gaussian_route.yaml";
/// Last resort of path resolution, relative to the working directory.
inline constexpr const char* kRouteSchemaRelativePath = "resources/schemas/input/gaussian_route.yaml";

/// The shared default schema, built on first use (thread-safe) and never
/// changed afterwards.
const SimpleYAMLParser& default_keyword_schema();

/// Path of the route schema document: the environment override when it
/// names a regular file, else the resource lookup from `hint` (depth 6),
/// else the per-user location under HOME, else the relative default. The
/// path need not exist.
std::string resolve_route_schema_path(const std::string& hint);

/// The last two steps of path resolution: `home` followed by
/// "/.tarn/lib/resources/schemas/input/gaussian_route.yaml" when `home` is
/// not empty, else the relative default.
std::string fallback_route_schema_path(const std::string& home);

/// `resolve_route_schema_path("")`, computed once per process.
const std::string& default_route_schema_path();

/// Loads the YAML schema at `path` at most once per process. Later calls
/// for the same path (exact string) return the cached outcome, failures
/// included, even when the file has changed since. An empty path gives
/// {false, empty handle} and is not cached.
CachedSchemaLoad cached_schema_load(const std::string& path);

}  // namespace tarn::input::gaussian
