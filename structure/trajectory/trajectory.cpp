/*
 * Maps file names to trajectory formats, gives formats and statuses a text name, and opens a
 * trajectory from a path or from bytes in memory. Each opener turns its input into a ByteSource, a
 * file source or a memory source, and open_source then passes that source and the message name to
 * the chosen format's opener. Failures that happen before a format reader runs go through
 * open_failure: kCodeFormat for an unrecognised extension and kCodeOpen for a file that cannot be
 * opened.
 */
#include "structure/trajectory/trajectory.hpp"

#include <utility>

#include "core/text.hpp"
#include "structure/trajectory/byte_source.hpp"
#include "structure/trajectory/dcd.hpp"
#include "structure/trajectory/netcdf.hpp"
#include "structure/trajectory/pdb_trajectory.hpp"
#include "structure/trajectory/reader_support.hpp"
#include "structure/trajectory/trr.hpp"
#include "structure/trajectory/xtc.hpp"
#include "structure/trajectory/xyz_trajectory.hpp"

namespace tarn::structure::trajectory {

namespace {

// Ownership of the source and the name moves into the format's opener. The TRR and XTC openers
// pass both on to the reader they build.
TrajectoryOpenResult open_source(std::unique_ptr<ByteSource> source, std::string name,
                                 TrajectoryFormat format, const TrajectoryOptions& options) {
    switch (format) {
        case TrajectoryFormat::Xyz:
            return open_xyz_trajectory(std::move(source), std::move(name), options);
        case TrajectoryFormat::Pdb:
            return open_pdb_trajectory(std::move(source), std::move(name), options);
        case TrajectoryFormat::Dcd:
            return open_dcd_trajectory(std::move(source), std::move(name), options);
        case TrajectoryFormat::Xtc:
            return open_xtc_trajectory(std::move(source), std::move(name), options);
        case TrajectoryFormat::Trr:
            return open_trr_trajectory(std::move(source), std::move(name), options);
        case TrajectoryFormat::NetCdf:
            return open_netcdf_trajectory(std::move(source), std::move(name), options);
    }
    // Reached only by a value that matches none of the six enumerators, for example an integer
    // such as 7 cast to TrajectoryFormat.
    return open_failure(name, kCodeFormat, "unknown trajectory format");
}

}  // namespace

std::string trajectory_format_name(TrajectoryFormat format) {
    switch (format) {
        case TrajectoryFormat::Xyz:
            return "xyz";
        case TrajectoryFormat::Pdb:
            return "pdb";
        case TrajectoryFormat::Dcd:
            return "dcd";
        case TrajectoryFormat::Xtc:
            return "xtc";
        case TrajectoryFormat::Trr:
            return "trr";
        case TrajectoryFormat::NetCdf:
            return "netcdf";
    }
    return "unknown";
}

// Only '/' separates directories. The extension is whatever follows the last dot of the final
// component, lowercased. So "runs/v1.2/Traj.XTC" gives "xtc", while "runs/v1.2/traj" has no dot in
// "traj" and gives none, instead of treating "2/traj" as an extension.
std::optional<TrajectoryFormat> trajectory_format_from_path(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.find_last_of('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    // A trailing dot leaves an empty extension, which matches nothing below. A name such as ".xyz"
    // still counts as having an extension.
    const std::string extension = core::text::to_lower_copy(file.substr(dot + 1));
    if (extension == "xyz" || extension == "extxyz") {
        return TrajectoryFormat::Xyz;
    }
    if (extension == "pdb") {
        return TrajectoryFormat::Pdb;
    }
    if (extension == "dcd") {
        return TrajectoryFormat::Dcd;
    }
    if (extension == "xtc") {
        return TrajectoryFormat::Xtc;
    }
    if (extension == "trr") {
        return TrajectoryFormat::Trr;
    }
    if (extension == "nc" || extension == "ncdf") {
        return TrajectoryFormat::NetCdf;
    }
    return std::nullopt;
}

std::string trajectory_status_name(TrajectoryStatus status) {
    switch (status) {
        case TrajectoryStatus::Ok:
            return "ok";
        case TrajectoryStatus::End:
            return "end";
        case TrajectoryStatus::Invalid:
            return "invalid";
    }
    return "unknown";
}

// The format comes from the extension before any file is opened, so an unknown extension fails
// with kCodeFormat even when the file does not exist.
TrajectoryOpenResult open_trajectory(const std::string& path, const TrajectoryOptions& options) {
    const std::optional<TrajectoryFormat> format = trajectory_format_from_path(path);
    if (!format) {
        return open_failure(path, kCodeFormat,
                            "unknown trajectory extension (expected .xyz, .extxyz, .pdb, .dcd, "
                            ".xtc, .trr, .nc or .ncdf)");
    }
    return open_trajectory(path, *format, options);
}

TrajectoryOpenResult open_trajectory(const std::string& path, TrajectoryFormat format,
                                     const TrajectoryOptions& options) {
    // A null source means the file could not be opened. This is reported as kCodeOpen, kept
    // separate from format errors.
    std::unique_ptr<ByteSource> source = open_file_source(path);
    if (!source) {
        return open_failure(path, kCodeOpen, "failed to open the trajectory file");
    }
    return open_source(std::move(source), path, format, options);
}

TrajectoryOpenResult open_trajectory_bytes(std::string_view bytes, std::string_view name,
                                           TrajectoryFormat format,
                                           const TrajectoryOptions& options) {
    // Only the name is copied, into an owned string for messages. No file is opened here, so
    // kCodeOpen cannot occur on this path.
    return open_source(memory_source(bytes), std::string(name), format, options);
}

}  // namespace tarn::structure::trajectory
