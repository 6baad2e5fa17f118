/*
 * Opens AMBER-convention NetCDF trajectories and reads their frames through the NetCDF library, in
 * a fixed order. kind_of accepts only classic and 64-bit-offset files, and ClassicHeader walks the
 * header directly to count the records that are present in full. NetCdfFile opens the data from
 * memory or by path, and read_layout finds the coordinates, cell and time variables. The frame
 * count is then checked against the file size and cut back to the complete records, with a
 * warning. NetCdfReader reads frame n by requesting one slice of each variable.
 */
#include "structure/trajectory/netcdf.hpp"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "structure/trajectory/reader_support.hpp"

namespace tarn::structure::trajectory {

namespace {

/// The kind of file the first bytes announce.
enum class NetCdfKind : std::int32_t {
    Classic = 0,  ///< classic or 64-bit-offset NetCDF
    Hdf5 = 1,     ///< NetCDF-4, which lives in an HDF5 file
    Other = 2,
};

NetCdfKind kind_of(ByteSource& source) {
    char head[8] = {};
    if (!source.read(0, sizeof head, head)) {
        return NetCdfKind::Other;
    }
    // The fourth byte is the version, 1 for classic or 2 for 64-bit offsets; any other value is
    // treated as not NetCDF.
    if (std::memcmp(head, "CDF", 3) == 0 && (head[3] == 1 || head[3] == 2)) {
        return NetCdfKind::Classic;
    }
    if (std::memcmp(head, "\x89HDF\r\n\x1a\n", 8) == 0) {
        return NetCdfKind::Hdf5;
    }
    return NetCdfKind::Other;
}

/// Walks the classic header (which the NetCDF library does not expose) to
/// the variables' sizes and offsets, for the number of records the file
/// holds completely: a running simulation leaves its last record cut short.
class ClassicHeader {
public:
    explicit ClassicHeader(ByteSource& source) : reader_(source, ByteOrder::Big) {}

    /// Records present in full; none when the header cannot be walked.
    std::optional<std::uint64_t> complete_records() {
        char magic[4] = {};
        std::int32_t records = 0;
        // The header begins with the 4-byte magic and the record count stored by the writer.
        if (!reader_.bytes(4, magic) || !reader_.i32(records)) {
            return std::nullopt;
        }
        // Version 2 stores each variable's start offset as 64 bits instead of 32.
        const bool wide_offsets = magic[3] == 2;
        // The dimension list comes first and the global attribute list second; this order matters,
        // because skip_dimension notes the record dimension before read_variable needs it.
        if (!skip_list(&ClassicHeader::skip_dimension) ||
            !skip_list(&ClassicHeader::skip_attribute)) {
            return std::nullopt;
        }
        std::int32_t tag = 0;
        std::int32_t count = 0;
        // The tag of the variable list is read but not checked; only the count drives the loop.
        if (!reader_.i32(tag) || !reader_.i32(count) || count < 0) {
            return std::nullopt;
        }
        std::uint64_t record_bytes = 0;
        std::uint64_t record_begin = UINT64_MAX;
        std::int32_t record_variables = 0;
        // Per-record sizes of the record variables are summed into the size of one record, and
        // their smallest start offset is where the records begin.
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint64_t size = 0;
            std::uint64_t begin = 0;
            bool is_record = false;
            if (!read_variable(wide_offsets, size, begin, is_record)) {
                return std::nullopt;
            }
            if (is_record) {
                record_bytes += size;
                record_begin = std::min(record_begin, begin);
                ++record_variables;
            }
        }
        // With no record variables, no record bytes or a negative count, the stored count is
        // returned unchanged, or 0 when it is negative.
        if (record_variables == 0 || record_bytes == 0 || records < 0) {
            return static_cast<std::uint64_t>(std::max(records, 0));
        }
        // A lone record variable is stored unpadded; the AMBER variables are
        // whole 4-byte words, so the padded sizes are the stored ones.
        const std::uint64_t size = reader_.size();
        // Example: records start at 1000, one record is 2400 bytes and the file is 8000 bytes, so
        // (8000 - 1000) / 2400 = 2 records are whole, and a stored count of 3 is cut to 2.
        const std::uint64_t present = size > record_begin ? (size - record_begin) / record_bytes : 0;
        return std::min<std::uint64_t>(present, static_cast<std::uint64_t>(records));
    }

private:
    bool skip_name() {
        std::int32_t length = 0;
        // Names are padded to whole 4-byte words, so a 5-byte name takes 8 bytes.
        return reader_.i32(length) && length >= 0 &&
               reader_.skip((static_cast<std::uint64_t>(length) + 3) / 4 * 4);
    }

    bool skip_dimension() {
        std::int32_t length = 0;
        if (!skip_name() || !reader_.i32(length)) {
            return false;
        }
        // A dimension of length 0 is the record dimension, and its id is its position in the list.
        if (length == 0) {
            record_dimension_ = dimensions_;
        }
        ++dimensions_;
        return true;
    }

    static std::uint64_t type_bytes(std::int32_t type) {
        switch (type) {
            case NC_BYTE:
            case NC_CHAR:
                return 1;
            case NC_SHORT:
                return 2;
            case NC_INT:
            case NC_FLOAT:
                return 4;
            case NC_DOUBLE:
                return 8;
            default:
                // Unknown types give 0, which makes skip_attribute fail and the whole header walk
                // return nothing.
                return 0;
        }
    }

    bool skip_attribute() {
        std::int32_t type = 0;
        std::int32_t values = 0;
        if (!skip_name() || !reader_.i32(type) || !reader_.i32(values) || values < 0 ||
            type_bytes(type) == 0) {
            return false;
        }
        // Values are padded to 4-byte words as well: three chars take 4 bytes and three shorts
        // take 8.
        return reader_.skip((static_cast<std::uint64_t>(values) * type_bytes(type) + 3) / 4 * 4);
    }

    // Each list is a tag and a count followed by that many items, each read by the given member
    // function; a count of 0 reads nothing.
    bool skip_list(bool (ClassicHeader::*item)()) {
        std::int32_t tag = 0;
        std::int32_t count = 0;
        if (!reader_.i32(tag) || !reader_.i32(count) || count < 0) {
            return false;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            if (!(this->*item)()) {
                return false;
            }
        }
        return true;
    }

    bool read_variable(bool wide_offsets, std::uint64_t& size, std::uint64_t& begin,
                       bool& is_record) {
        std::int32_t rank = 0;
        if (!skip_name() || !reader_.i32(rank) || rank < 0) {
            return false;
        }
        for (std::int32_t d = 0; d < rank; ++d) {
            std::int32_t id = 0;
            if (!reader_.i32(id)) {
                return false;
            }
            // Only the first dimension decides whether a variable is a record variable, but every
            // id is still read to move past it.
            is_record = is_record || (d == 0 && id == record_dimension_);
        }
        std::int32_t type = 0;
        std::int32_t vsize = 0;
        if (!skip_list(&ClassicHeader::skip_attribute) || !reader_.i32(type) || !reader_.i32(vsize)) {
            return false;
        }
        // vsize passes through uint32 so that a value above INT32_MAX is not sign-extended into a
        // huge 64-bit size.
        size = static_cast<std::uint32_t>(vsize);
        if (wide_offsets) {
            std::int64_t offset = 0;
            if (!reader_.i64(offset) || offset < 0) {
                return false;
            }
            begin = static_cast<std::uint64_t>(offset);
        } else {
            std::int32_t offset = 0;
            if (!reader_.i32(offset)) {
                return false;
            }
            begin = static_cast<std::uint32_t>(offset);
        }
        return true;
    }

    RecordReader reader_;
    std::int32_t dimensions_ = 0;
    std::int32_t record_dimension_ = -1;
};

/// The open NetCDF handle, closed when it goes.
class NetCdfFile {
public:
    NetCdfFile() = default;
    ~NetCdfFile() {
        if (id_ >= 0) {
            nc_close(id_);
        }
    }
    NetCdfFile(const NetCdfFile&) = delete;
    NetCdfFile& operator=(const NetCdfFile&) = delete;

    int open(ByteSource& source, const std::string& name) {
        // Memory sources are given to the library as a buffer; file sources are opened again by
        // the library through name.
        const std::optional<std::string_view> bytes = source.memory();
        if (bytes) {
            // The library only reads the bytes when opened without NC_WRITE.
            return nc_open_mem(name.c_str(), NC_NOWRITE, bytes->size(),
                               const_cast<char*>(bytes->data()), &id_);
        }
        return nc_open(name.c_str(), NC_NOWRITE, &id_);
    }
    int id() const { return id_; }

private:
    int id_ = -1;
};

/// The variables of the AMBER convention that a frame reads.
struct AmberLayout {
    // Variable ids, -1 when the variable is absent; the cell and time variables are optional, but
    // coordinates is required.
    int coordinates = -1;
    int cell_lengths = -1;
    int cell_angles = -1;
    int time = -1;
    std::size_t frames = 0;
    std::size_t atoms = 0;
    // Taken from the coordinates' scale_factor attribute and applied to every position read.
    double scale = 1.0;
};

std::size_t dimension_length(int file, int dimension) {
    std::size_t length = 0;
    // A failed query gives 0, which callers then see as a wrong shape or an empty dimension.
    return nc_inq_dimlen(file, dimension, &length) == NC_NOERR ? length : 0;
}

/// A per-frame variable of two dimensions (frame, 3); -1 when absent or shaped otherwise.
int frame_vector(int file, const char* name, int frame_dimension) {
    int id = -1;
    int dimensions = 0;
    int ids[NC_MAX_VAR_DIMS] = {};
    // The variable must be indexed first by the coordinates' frame dimension, so that slot i lines
    // up with frame i + 1.
    if (nc_inq_varid(file, name, &id) != NC_NOERR || nc_inq_varndims(file, id, &dimensions) != NC_NOERR ||
        dimensions != 2 || nc_inq_vardimid(file, id, ids) != NC_NOERR || ids[0] != frame_dimension ||
        dimension_length(file, ids[1]) != 3) {
        return -1;
    }
    return id;
}

int frame_scalar(int file, const char* name, int frame_dimension) {
    int id = -1;
    int dimensions = 0;
    int ids[NC_MAX_VAR_DIMS] = {};
    if (nc_inq_varid(file, name, &id) != NC_NOERR || nc_inq_varndims(file, id, &dimensions) != NC_NOERR ||
        dimensions != 1 || nc_inq_vardimid(file, id, ids) != NC_NOERR || ids[0] != frame_dimension) {
        return -1;
    }
    return id;
}

/// The layout, or what keeps the file from being an AMBER trajectory.
std::string read_layout(int file, std::uint64_t file_bytes, AmberLayout& layout) {
    int dimensions = 0;
    int ids[NC_MAX_VAR_DIMS] = {};
    if (nc_inq_varid(file, "coordinates", &layout.coordinates) != NC_NOERR ||
        nc_inq_varndims(file, layout.coordinates, &dimensions) != NC_NOERR || dimensions != 3 ||
        nc_inq_vardimid(file, layout.coordinates, ids) != NC_NOERR) {
        return "no coordinates(frame, atom, spatial) variable";
    }
    if (dimension_length(file, ids[2]) != 3) {
        return "the spatial dimension of coordinates is not 3";
    }
    // The frame dimension is whichever dimension coordinates uses first, not one looked up by
    // name.
    layout.frames = dimension_length(file, ids[0]);
    layout.atoms = dimension_length(file, ids[1]);
    // Each atom needs at least 12 bytes, three 4-byte values, so a 1200-byte file allows at most
    // 100 atoms; this limit also keeps 3 * atoms small in the later frame check.
    if (layout.atoms == 0 || layout.atoms > file_bytes / 12) {
        return "the atom count " + std::to_string(layout.atoms) + " does not fit the file";
    }
    double scale = 1.0;
    // The attribute is optional; when it is missing or unreadable the scale stays 1.
    if (nc_get_att_double(file, layout.coordinates, "scale_factor", &scale) == NC_NOERR) {
        layout.scale = scale;
    }
    layout.cell_lengths = frame_vector(file, "cell_lengths", ids[0]);
    layout.cell_angles = frame_vector(file, "cell_angles", ids[0]);
    layout.time = frame_scalar(file, "time", ids[0]);
    return {};
}

class NetCdfReader final : public CountedFrameReader {
public:
    NetCdfReader(std::unique_ptr<ByteSource> source, std::unique_ptr<NetCdfFile> file,
                 std::string name, TrajectoryOptions options, AmberLayout layout)
        : CountedFrameReader(std::move(name), std::move(options), layout.frames),
          source_(std::move(source)),
          file_(std::move(file)),
          layout_(layout) {}

    TrajectoryStatus read_frame(std::size_t number, TrajectoryFrame& frame,
                                std::vector<model::Diagnostic>& diagnostics) override {
        if (check_atom_count(options(), layout_.atoms, name(), number, diagnostics) !=
            TrajectoryStatus::Ok) {
            return TrajectoryStatus::Invalid;
        }
        frame.positions.resize(3 * layout_.atoms);
        // One slice covers frame number - 1, every atom and all three axes; stored row by row, it
        // comes out as x, y, z per atom, converted to double by the library.
        const std::size_t start[3] = {number - 1, 0, 0};
        const std::size_t count[3] = {1, layout_.atoms, 3};
        const int status =
            nc_get_vara_double(file_->id(), layout_.coordinates, start, count, frame.positions.data());
        if (status != NC_NOERR) {
            return corrupt_frame(diagnostics, name(), number, nc_strerror(status));
        }
        // Scaling is skipped when the factor is exactly 1.
        if (layout_.scale != 1.0) {
            for (double& value : frame.positions) {
                value *= layout_.scale;
            }
        }
        if (!read_cell(number - 1, frame)) {
            return corrupt_frame(diagnostics, name(), number, "the cell is not a valid cell");
        }
        read_time(number - 1, frame);
        frame.has_charges = false;
        return TrajectoryStatus::Ok;
    }

private:
    bool read_cell(std::size_t index, TrajectoryFrame& frame) const {
        frame.has_box = false;
        // A box needs both cell variables; if either is missing the frame has no box.
        if (layout_.cell_lengths < 0 || layout_.cell_angles < 0) {
            return true;
        }
        std::array<double, 3> lengths{};
        std::array<double, 3> angles{};
        const std::size_t start[2] = {index, 0};
        const std::size_t count[2] = {1, 3};
        if (nc_get_vara_double(file_->id(), layout_.cell_lengths, start, count, lengths.data()) !=
                NC_NOERR ||
            nc_get_vara_double(file_->id(), layout_.cell_angles, start, count, angles.data()) !=
                NC_NOERR) {
            return false;
        }
        // All-zero lengths mean no box, as in the DCD reader.
        if (lengths == std::array<double, 3>{}) {
            return true;
        }
        const auto box = box_from_lengths_angles(lengths, angles);
        if (!box) {
            return false;
        }
        frame.box = *box;
        frame.has_box = true;
        return true;
    }

    void read_time(std::size_t index, TrajectoryFrame& frame) const {
        frame.has_time = false;
        if (layout_.time < 0) {
            return;
        }
        const std::size_t start[1] = {index};
        const std::size_t count[1] = {1};
        // The stored time is taken as picoseconds; a failed read leaves the frame without a time.
        frame.has_time =
            nc_get_vara_double(file_->id(), layout_.time, start, count, &frame.time_ps) == NC_NOERR;
    }

    // source_ is declared before file_, so file_ is destroyed first and closes the handle while
    // the bytes it may read from still exist.
    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<NetCdfFile> file_;
    AmberLayout layout_;
};

}  // namespace

TrajectoryOpenResult open_netcdf_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                            const TrajectoryOptions& options) {
    switch (kind_of(*source)) {
        case NetCdfKind::Classic:
            break;
        case NetCdfKind::Hdf5:
            return open_failure(name, kCodeUnsupported,
                                "HDF5-based (NetCDF-4) files are not supported; only classic and "
                                "64-bit-offset NetCDF files are read");
        case NetCdfKind::Other:
            return open_failure(name, kCodeFormat, "not a NetCDF file: no CDF magic number");
    }
    // The header is walked here first: every size in it must fit the file
    // before the NetCDF library, which trusts them, sizes anything by them.
    const std::optional<std::uint64_t> complete = ClassicHeader(*source).complete_records();
    if (!complete) {
        return open_failure(name, kCodeFormat, "the NetCDF header is damaged or cut short");
    }
    auto file = std::make_unique<NetCdfFile>();
    const int status = file->open(*source, name);
    if (status != NC_NOERR) {
        return open_failure(name, kCodeFormat,
                            std::string("cannot open the NetCDF file: ") + nc_strerror(status));
    }
    AmberLayout layout;
    // The file size bounds the atom count that read_layout will accept.
    const std::string problem = read_layout(file->id(), source->size(), layout);
    if (!problem.empty()) {
        return open_failure(name, kCodeFormat, "not an AMBER NetCDF trajectory: " + problem);
    }
    // The frames must fit the file: at least one byte per coordinate.
    if (layout.frames > source->size() / (3 * layout.atoms)) {
        return open_failure(name, kCodeFormat,
                            "not an AMBER NetCDF trajectory: " + std::to_string(layout.frames) +
                                " frames do not fit the file");
    }
    TrajectoryOpenResult result;
    // A short last record drops the frames past the complete ones: with 3 complete records and 4
    // declared frames, the warning names frame 4 and 3 frames stay readable.
    if (*complete < layout.frames) {
        warn_truncated(result.diagnostics, name, static_cast<std::size_t>(*complete) + 1);
        layout.frames = static_cast<std::size_t>(*complete);
    }
    result.status = TrajectoryStatus::Ok;
    result.reader = std::make_unique<NetCdfReader>(std::move(source), std::move(file),
                                                   std::move(name), options, layout);
    return result;
}

}  // namespace tarn::structure::trajectory
