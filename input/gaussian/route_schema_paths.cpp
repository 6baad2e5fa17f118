#include "input/gaussian/route_schema_paths.hpp"

#include <mutex>
#include <unordered_map>

#include "core/resource.hpp"
#include "input/gaussian/route_schema_image.hpp"

namespace tarn::input::gaussian {

namespace {

namespace resource = tarn::core::resource;

/// Depth of ancestor directories searched for the schema resource.
constexpr int kRouteSchemaSearchDepth = 6;

struct SchemaCache {
    std::mutex mutex;
    std::unordered_map<std::string, CachedSchemaLoad> entries;
};

SchemaCache& schema_cache() {
    static SchemaCache cache;
    return cache;
}

/// The YAML file named by the environment override, or an empty string
/// when the variable is unset or names no regular file.
std::string route_schema_override_path() {
    std::string path = resource::getenv_string(kRouteSchemaEnvVar);
    return resource::is_regular_file_path(path) ? path : std::string();
}

SimpleYAMLParser load_schema_file(const std::string& path, bool& ok) {
    const CachedSchemaLoad load = cached_schema_load(path);
    ok = load.ok;
    return load.parser;
}

SimpleYAMLParser build_default_keyword_schema() {
    bool ok = false;
    const std::string override_path = route_schema_override_path();
    if (!override_path.empty()) {
        SimpleYAMLParser parser = load_schema_file(override_path, ok);
        if (ok) {
            return parser;
        }
    }
    SimpleYAMLParser embedded;
    if (embedded.load_embedded_default()) {
        return embedded;
    }
    const std::string& path = default_route_schema_path();
    if (!path.empty()) {
        SimpleYAMLParser parser = load_schema_file(path, ok);
        if (ok) {
            return parser;
        }
    }
    return SimpleYAMLParser();
}

}  // namespace

bool SimpleYAMLParser::load_embedded_default() {
    Impl& model = reset_model();
    if (load_embedded_schema_from_base64(model, kEmbeddedG16RouteSchemaBase64Chunks,
                                         kEmbeddedG16RouteSchemaChunkCount)) {
        return true;
    }
    // A partly read image leaves nothing behind: the handle reads as not loaded.
    reset_model();
    return false;
}

const SimpleYAMLParser& default_keyword_schema() {
    static const SimpleYAMLParser schema = build_default_keyword_schema();
    return schema;
}

std::string fallback_route_schema_path(const std::string& home) {
    if (home.empty()) {
        return kRouteSchemaRelativePath;
    }
    return home + "/.tarn/lib/" + kRouteSchemaRelativePath;
}

std::string resolve_route_schema_path(const std::string& hint) {
    std::string path = route_schema_override_path();
    if (!path.empty()) {
        return path;
    }
    path = resource::locate_file(kRouteSchemaResourceName, hint, {}, kRouteSchemaSearchDepth);
    if (!path.empty()) {
        return path;
    }
    return fallback_route_schema_path(resource::getenv_string("HOME"));
}

const std::string& default_route_schema_path() {
    static const std::string path = resolve_route_schema_path("");
    return path;
}

CachedSchemaLoad cached_schema_load(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    SchemaCache& cache = schema_cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = cache.entries.find(path);
    if (found != cache.entries.end()) {
        return found->second;
    }
    CachedSchemaLoad load;
    load.ok = load.parser.load_from_file(path);
    cache.entries.emplace(path, load);
    return load;
}

}  // namespace tarn::input::gaussian
