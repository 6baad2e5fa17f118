/*
 * Indexes and reads GROMACS TRR frames, whose headers give the byte size of each optional block
 * and the atom count. read_header checks the magic number, the version text and thirteen
 * non-negative words. It then works out whether reals are 4 or 8 bytes wide, checks the box,
 * virial, pressure and per-atom block sizes against that width, and reads time and lambda at that
 * width. open_trr_trajectory runs read_header across the whole file, jumps over each body using
 * body_bytes, and records the start offsets of frames that carry coordinates. TrrReader later
 * returns to one of those offsets, reads the header again, skips the blocks that come before the
 * box and the coordinates, and scales nanometres to ångström.
 */
#include "structure/trajectory/trr.hpp"

#include <cstring>
#include <utility>
#include <vector>

#include "structure/trajectory/reader_support.hpp"

namespace tarn::structure::trajectory {

namespace {

// First word of every frame. Any other value makes the header Invalid, not Short.
constexpr std::int32_t kTrrMagic = 1993;
constexpr char kVersion[] = "GMX_trn_file";

/// The header of one TRR frame: block sizes in bytes and the frame's time.
struct TrrHeader {
    std::int32_t input_record = 0;
    std::int32_t energy = 0;
    std::int32_t box = 0;
    std::int32_t virial = 0;
    std::int32_t pressure = 0;
    std::int32_t topology = 0;
    std::int32_t symmetry = 0;
    std::int32_t x = 0;
    std::int32_t v = 0;
    std::int32_t f = 0;
    std::int32_t atoms = 0;
    std::int32_t step = 0;
    std::int32_t energies = 0;
    std::uint32_t real_bytes = 4;
    double time = 0.0;
    double lambda = 0.0;

    // Sums the ten block sizes, which is how far the frame body runs past time and lambda. The
    // atoms, step and energies words are not block sizes and are left out. The sum is 64-bit, so
    // ten sizes of up to 2^31 - 1 cannot overflow it.
    std::uint64_t body_bytes() const {
        std::uint64_t total = 0;
        for (const std::int32_t size : {input_record, energy, box, virial, pressure, topology,
                                        symmetry, x, v, f}) {
            total += static_cast<std::uint64_t>(size);
        }
        return total;
    }
};

enum class HeaderRead : std::int32_t {
    Ok = 0,
    Short = 1,    ///< the file ends inside the header
    Invalid = 2,  ///< not a TRR frame header
};

/// The size of one real number: from the box, else from a per-atom block.
bool real_size(TrrHeader& header) {
    // A per-atom block holds three reals per atom, so its size divided by 3 × atoms gives the
    // width. With zero atoms the width is 0 and the header is refused.
    const auto per_atom = [&](std::int32_t size) {
        return header.atoms > 0 ? size / (3 * static_cast<std::int64_t>(header.atoms)) : 0;
    };
    std::int64_t size = 0;
    // The box, nine reals, is tried first: 36 bytes give 4 and 72 give 8. Without a box, an x
    // block of 1200 bytes for 100 atoms gives 4. Division truncates, so a 40-byte box also gives 4
    // here; block_sizes_fit then refuses it.
    if (header.box != 0) {
        size = header.box / 9;
    } else if (header.x != 0) {
        size = per_atom(header.x);
    } else if (header.v != 0) {
        size = per_atom(header.v);
    } else if (header.f != 0) {
        size = per_atom(header.f);
    } else {
        // A frame with none of these blocks holds no reals in its body. Its time and lambda are
        // read at the default width of 4.
        size = 4;
    }
    header.real_bytes = static_cast<std::uint32_t>(size);
    return size == 4 || size == 8;
}

// Each block that is present must have exactly its expected size. For 100 single-precision atoms
// that is 36 bytes per 3 × 3 matrix and 1200 bytes for x, v and f. Input record, energy, topology
// and symmetry sizes are not checked; they are only skipped.
bool block_sizes_fit(const TrrHeader& header) {
    const std::int64_t per_atom = 3 * static_cast<std::int64_t>(header.atoms) * header.real_bytes;
    const std::int64_t matrix = 9 * static_cast<std::int64_t>(header.real_bytes);
    const auto optional_is = [](std::int32_t size, std::int64_t expected) {
        return size == 0 || size == expected;
    };
    return optional_is(header.box, matrix) && optional_is(header.virial, matrix) &&
           optional_is(header.pressure, matrix) && optional_is(header.x, per_atom) &&
           optional_is(header.v, per_atom) && optional_is(header.f, per_atom);
}

// Reads one real at the frame's width and widens float to double, so callers get doubles whichever
// precision the file uses.
bool read_real(RecordReader& reader, std::uint32_t bytes, double& out) {
    if (bytes == 8) {
        return reader.f64(out);
    }
    float value = 0.0F;
    if (!reader.f32(value)) {
        return false;
    }
    out = static_cast<double>(value);
    return true;
}

// Short means the bytes ran out, which the opener treats as a truncated last frame. Invalid means
// the bytes are present but are not a TRR header.
HeaderRead read_header(RecordReader& reader, TrrHeader& header) {
    std::int32_t magic = 0;
    if (!reader.i32(magic)) {
        return HeaderRead::Short;
    }
    if (magic != kTrrMagic) {
        return HeaderRead::Invalid;
    }
    std::int32_t string_size = 0;
    std::int32_t version_size = 0;
    char version[sizeof kVersion - 1] = {};
    if (!reader.i32(string_size) || !reader.i32(version_size)) {
        return HeaderRead::Short;
    }
    // The two length words must be exactly 13 and 12. The 12 is the length of kVersion's text,
    // which is all that the buffer below holds.
    if (string_size != 13 || version_size != 12) {
        return HeaderRead::Invalid;
    }
    if (!reader.bytes(sizeof version, version)) {
        return HeaderRead::Short;
    }
    // The thirteen words are read in file order. A negative word ends the read as Invalid before
    // any size is divided or summed.
    std::int32_t* const words[] = {&header.input_record, &header.energy, &header.box,
                                   &header.virial,       &header.pressure, &header.topology,
                                   &header.symmetry,     &header.x,      &header.v,
                                   &header.f,            &header.atoms,  &header.step,
                                   &header.energies};
    for (std::int32_t* word : words) {
        if (!reader.i32(*word)) {
            return HeaderRead::Short;
        }
        if (*word < 0) {
            return HeaderRead::Invalid;
        }
    }
    // The version text is compared only after all words are read, so a file that ends inside the
    // words reports Short even if its text is wrong.
    if (std::memcmp(version, kVersion, sizeof version) != 0 || !real_size(header) ||
        !block_sizes_fit(header)) {
        return HeaderRead::Invalid;
    }
    // Time and lambda come last because their width is known only after real_size has run.
    if (!read_real(reader, header.real_bytes, header.time) ||
        !read_real(reader, header.real_bytes, header.lambda)) {
        return HeaderRead::Short;
    }
    return HeaderRead::Ok;
}

class TrrReader final : public OffsetIndexedReader {
public:
    using OffsetIndexedReader::OffsetIndexedReader;

    TrajectoryStatus read_frame(std::size_t number, TrajectoryFrame& frame,
                                std::vector<model::Diagnostic>& diagnostics) override {
        RecordReader& reader = at_frame(number);
        TrrHeader header;
        // The index holds only frames with coordinates, so a header without an x block is reported
        // the same way as a bad one.
        if (read_header(reader, header) != HeaderRead::Ok || header.x == 0) {
            return corrupt_frame(diagnostics, name(), number, "invalid TRR frame header");
        }
        const auto atoms = static_cast<std::size_t>(header.atoms);
        if (check_atom_count(options(), atoms, name(), number, diagnostics) != TrajectoryStatus::Ok) {
            return TrajectoryStatus::Invalid;
        }
        // Blocks are consumed in file order: skip input record and energy, read the box, skip
        // virial, pressure, topology and symmetry, then read x. Velocities and forces after x are
        // left unread; each read begins at its frame's offset through at_frame.
        if (!records().skip(static_cast<std::uint64_t>(header.input_record) +
                          static_cast<std::uint64_t>(header.energy)) ||
            !read_box(header, frame) ||
            !records().skip(static_cast<std::uint64_t>(header.virial) +
                          static_cast<std::uint64_t>(header.pressure) +
                          static_cast<std::uint64_t>(header.topology) +
                          static_cast<std::uint64_t>(header.symmetry)) ||
            !read_positions(header, frame)) {
            return corrupt_frame(diagnostics, name(), number, "the frame's data end early");
        }
        frame.time_ps = header.time;
        frame.has_time = true;
        // This reader sets no charges, so the flag is cleared in case the caller's frame held
        // charges from an earlier read.
        frame.has_charges = false;
        return TrajectoryStatus::Ok;
    }

private:
    // The box reals are row-major: value i goes to row i / 3 and column i % 3, so i = 5 lands in
    // box[1][2]. The factor 10 converts nanometres to ångström.
    bool read_box(const TrrHeader& header, TrajectoryFrame& frame) {
        frame.has_box = header.box != 0;
        if (!frame.has_box) {
            return true;
        }
        for (std::size_t i = 0; i < 9; ++i) {
            double value = 0.0;
            if (!read_real(records(), header.real_bytes, value)) {
                return false;
            }
            frame.box[i / 3][i % 3] = 10.0 * value;
        }
        return true;
    }

    bool read_positions(const TrrHeader& header, TrajectoryFrame& frame) {
        // Resizing keeps the caller's storage from frame to frame. The array read fills 3 × atoms
        // values, which are then scaled from nanometres to ångström.
        frame.positions.resize(3 * static_cast<std::size_t>(header.atoms));
        const bool read = header.real_bytes == 8
                              ? records().f64_array(frame.positions.size(), frame.positions.data())
                              : records().f32_array(frame.positions.size(), frame.positions.data());
        for (double& value : frame.positions) {
            value *= 10.0;
        }
        return read;
    }

};

}  // namespace

TrajectoryOpenResult open_trr_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options) {
    TrajectoryOpenResult result;
    std::vector<std::uint64_t> starts;
    // frames_seen counts every header met, including skipped frames and a truncated last one. It
    // is the 1-based file frame number used in opening messages.
    std::size_t frames_seen = 0;
    std::size_t skipped = 0;
    std::size_t first_skipped = 0;
    RecordReader reader(*source, ByteOrder::Big);
    while (reader.remaining() > 0) {
        const std::uint64_t start = reader.offset();
        TrrHeader header;
        const HeaderRead read = read_header(reader, header);
        ++frames_seen;
        // An Invalid header with nothing indexed and nothing skipped can only be the file's first,
        // so the whole file is refused as not TRR.
        if (read == HeaderRead::Invalid && starts.empty() && skipped == 0) {
            return open_failure(name, kCodeFormat, "not a TRR file: no TRR frame header at the start");
        }
        // A bad header later in the file ends opening. The result keeps the diagnostic, its
        // default Invalid status and no reader.
        if (read == HeaderRead::Invalid) {
            corrupt_frame(result.diagnostics, name, frames_seen, "invalid TRR frame header");
            return result;
        }
        // The body ends at the offset after lambda plus the summed block sizes. A Short header, or
        // a body running past the source's end, is a truncated last frame: it is warned about and
        // left out, and the earlier frames stay indexed.
        const std::uint64_t end = reader.offset() + header.body_bytes();
        if (read == HeaderRead::Short || end > reader.size()) {
            warn_truncated(result.diagnostics, name, frames_seen);
            break;
        }
        // Frames with no x block are stepped over without being indexed. first_skipped keeps the
        // file number of the first one for the single warning.
        if (header.x == 0) {
            first_skipped = skipped == 0 ? frames_seen : first_skipped;
            ++skipped;
        } else {
            starts.push_back(start);
        }
        // Jumping by the header's sizes instead of reading the blocks lets frames of differing
        // sizes be indexed without decoding them.
        reader.seek(end);
    }
    // With 4 skipped frames, the first of them frame 2, the warning names frame 2 and mentions 3
    // more.
    if (skipped > 0) {
        add_frame_diagnostic(result.diagnostics, model::DiagnosticSeverity::Warning, kCodeSkipped,
                             name, first_skipped,
                             "the frame has no coordinates and is skipped, as are " +
                                 std::to_string(skipped - 1) + " more such frames");
    }
    // Opening also succeeds when nothing was indexed, as with an empty source or with frames that
    // all lack coordinates.
    result.status = TrajectoryStatus::Ok;
    result.reader = std::make_unique<TrrReader>(std::move(source), std::move(name), options,
                                                std::move(starts), ByteOrder::Big);
    return result;
}

}  // namespace tarn::structure::trajectory
