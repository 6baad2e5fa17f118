/*
 * Indexes and reads GROMACS XTC frames and decodes their packed coordinates. Every frame begins
 * with a fixed 56-byte header. Frames of up to nine atoms then hold plain floats; larger frames
 * hold a precision, per-axis integer bounds, a small-range index and a block of packed bits.
 * open_xtc_trajectory walks the headers, works out each frame's length from its packed byte count
 * and records the start offsets. XtcReader returns to an offset, reads the header again, and
 * either reads the floats or passes the packed bytes to unpack_xtc_coordinates. The resulting
 * integer grid points are divided by the precision and scaled from nanometres to ångström.
 */
#include "structure/trajectory/xtc.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "structure/trajectory/reader_support.hpp"

namespace tarn::structure::trajectory {

namespace {

constexpr std::int32_t kXtcMagic = 1995;
/// Frames of this many atoms or fewer store plain float32 coordinates.
constexpr std::int32_t kPlainAtoms = 9;
/// Header words: magic, atoms, step, time, 9 box words, atoms again.
constexpr std::uint64_t kHeaderBytes = 14 * 4;

/// The sizes of the small-difference ranges, about 2^(i/3) each.
constexpr std::array<std::int32_t, 73> kMagicInts = {
    0,       0,       0,       0,       0,       0,       0,       0,       0,
    8,       10,      12,      16,      20,      25,      32,      40,      50,
    64,      80,      101,     128,     161,     203,     256,     322,     406,
    512,     645,     812,     1024,    1290,    1625,    2048,    2580,    3250,
    4096,    5060,    6501,    8192,    10321,   13003,   16384,   20642,   26007,
    32768,   41285,   52015,   65536,   82570,   104031,  131072,  165140,  208063,
    262144,  330280,  416127,  524287,  660561,  832255,  1048576, 1321122, 1664510,
    2097152, 2642245, 3329021, 4194304, 5284491, 6658042, 8388607, 10568983, 13316085,
    16777216};
// Entries below index 9 are zero and never form a valid range, so indexes must lie from 9 through
// 72. kLastIndex, 73, is exclusive.
constexpr std::int32_t kFirstIndex = 9;
constexpr auto kLastIndex = static_cast<std::int32_t>(kMagicInts.size());

/// Bits needed for values 0..size-1 ... as the format counts them.
std::uint32_t bits_of_int(std::uint64_t size) {
    // Counts bits until 2^bits exceeds size: 5 gives 3 and 8 gives 4. A power of two therefore
    // gets one bit more than values 0..size-1 need. The count stops at 32.
    std::uint64_t num = 1;
    std::uint32_t bits = 0;
    while (size >= num && bits < 32) {
        ++bits;
        num <<= 1U;
    }
    return bits;
}

/// Bits needed for three values with the given ranges packed as one number.
std::uint32_t bits_of_ints(const std::array<std::uint32_t, 3>& sizes) {
    // Multiplies the three ranges as a little-endian base-256 number, counts the top byte's bits
    // the way bits_of_int does, and adds 8 for each lower byte. Ranges {10, 10, 10} give 1000,
    // bytes E8 03; the top byte 3 needs 2 bits, for 2 + 8 = 10.
    std::array<std::uint32_t, 32> bytes{};
    bytes[0] = 1;
    std::size_t count = 1;
    for (const std::uint32_t size : sizes) {
        std::uint64_t carry = 0;
        std::size_t i = 0;
        for (; i < count; ++i) {
            carry = bytes[i] * static_cast<std::uint64_t>(size) + carry;
            bytes[i] = static_cast<std::uint32_t>(carry & 0xffU);
            carry >>= 8U;
        }
        while (carry != 0 && i < bytes.size()) {
            bytes[i++] = static_cast<std::uint32_t>(carry & 0xffU);
            carry >>= 8U;
        }
        count = i;
    }
    std::uint32_t bits = 0;
    std::uint32_t num = 1;
    --count;
    while (bytes[count] >= num) {
        ++bits;
        num *= 2;
    }
    return bits + static_cast<std::uint32_t>(count) * 8;
}

/// Reads bit fields, most significant bit first, from the packed bytes.
class BitReader {
public:
    explicit BitReader(std::string_view bytes) : bytes_(bytes) {}

    /// The next `bits` bits (at most 32); false when the bytes run out.
    bool bits(std::uint32_t bits, std::uint32_t& out) {
        // last_byte_ is a bit buffer whose low last_bits_ bits are still unread. Whole bytes are
        // shifted in first, each one placed from the top of the result; any remainder comes from
        // the low end of the buffer.
        std::uint64_t value = 0;
        while (bits >= 8) {
            if (next_ >= bytes_.size()) {
                return false;
            }
            last_byte_ = (last_byte_ << 8U) | static_cast<unsigned char>(bytes_[next_++]);
            value |= ((last_byte_ >> last_bits_) & 0xffU) << (bits - 8);
            bits -= 8;
        }
        // Example: on a fresh reader over the byte 10110000, bits(3) loads the byte, leaves 5 bits
        // unread and returns 101 = 5. A following bits(5) returns 10000 = 16 without reading more
        // input.
        if (bits > 0) {
            if (last_bits_ < bits) {
                if (next_ >= bytes_.size()) {
                    return false;
                }
                last_bits_ += 8;
                last_byte_ = (last_byte_ << 8U) | static_cast<unsigned char>(bytes_[next_++]);
            }
            last_bits_ -= bits;
            value |= (last_byte_ >> last_bits_) & ((1U << bits) - 1U);
        }
        out = static_cast<std::uint32_t>(value);
        return true;
    }

    /// Three values with the given ranges packed into `bits` bits.
    bool ints(std::uint32_t bits, const std::array<std::uint32_t, 3>& sizes,
              std::array<std::int32_t, 3>& out) {
        // The bits are gathered as bytes, 8 at a time and then the remainder. The first byte read
        // is the least significant, so bytes holds one little-endian number.
        std::array<std::uint32_t, 32> bytes{};
        std::size_t count = 0;
        while (bits > 8) {
            if (count >= bytes.size() || !this->bits(8, bytes[count++])) {
                return false;
            }
            bits -= 8;
        }
        if (bits > 0) {
            if (count >= bytes.size() || !this->bits(bits, bytes[count++])) {
                return false;
            }
        }
        // Dividing that number by sizes[2] and then by sizes[1] gives out[2] and out[1] as
        // remainders, and the quotient becomes out[0]. For ranges {10, 10, 10}, the number 357
        // gives 7, 5 and 3.
        for (std::size_t i = 2; i > 0; --i) {
            std::uint64_t num = 0;
            for (std::size_t j = count; j-- > 0;) {
                num = (num << 8U) | bytes[j];
                const std::uint64_t quotient = num / sizes[i];
                bytes[j] = static_cast<std::uint32_t>(quotient);
                num -= quotient * sizes[i];
            }
            out[i] = static_cast<std::int32_t>(num);
        }
        out[0] = static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8U) | (bytes[2] << 16U) |
                                           (bytes[3] << 24U));
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t next_ = 0;
    std::uint32_t last_bits_ = 0;
    std::uint64_t last_byte_ = 0;
};

/// The state of the small-difference coding, which moves from atom to atom.
struct SmallRange {
    // index picks the range in kMagicInts and also serves as the bit width of one packed triple of
    // differences.
    std::int32_t index = 0;
    std::int32_t half = 0;        ///< smallnum: half the current range
    std::int32_t half_below = 0;  ///< smaller: half the range one step down
    std::array<std::uint32_t, 3> sizes{};

    // Updates only the index and the three equal ranges. half and half_below are moved by the
    // caller, which needs their old values to do it.
    void set(std::int32_t new_index) {
        index = new_index;
        sizes.fill(static_cast<std::uint32_t>(kMagicInts[static_cast<std::size_t>(index)]));
    }
};

/// Writes one atom's grid coordinates at atom `index`; false past the end.
bool put(std::span<std::int32_t> out, std::size_t& index, std::size_t atoms,
         const std::array<std::int32_t, 3>& xyz) {
    // The bound stops a stream that encodes more atoms than declared before it writes past 3 ×
    // atoms entries.
    if (index >= atoms) {
        return false;
    }
    out[3 * index] = xyz[0];
    out[3 * index + 1] = xyz[1];
    out[3 * index + 2] = xyz[2];
    ++index;
    return true;
}

}  // namespace

// Returns an empty string on success and otherwise a message for the frame's diagnostic. out
// receives grid integers, not lengths.
std::string unpack_xtc_coordinates(std::string_view bytes, const XtcPacking& packing,
                                   std::size_t atoms, std::span<std::int32_t> out) {
    if (out.size() < 3 * atoms) {
        return "the output holds too few atoms";
    }
    std::array<std::uint32_t, 3> sizes{};
    std::array<std::uint32_t, 3> large_bits{};
    bool large = false;
    // Ranges are computed in 64 bits. min -5 and max 5 give 11. INT32_MIN to INT32_MAX gives 2^32,
    // which is refused, as is an empty or inverted range.
    for (std::size_t k = 0; k < 3; ++k) {
        const std::int64_t size = static_cast<std::int64_t>(packing.max_int[k]) -
                                  static_cast<std::int64_t>(packing.min_int[k]) + 1;
        if (size <= 0 || size > 0xffffffffLL) {
            return "the coordinate range is empty";
        }
        sizes[k] = static_cast<std::uint32_t>(size);
        large_bits[k] = bits_of_int(static_cast<std::uint64_t>(size));
        // If any axis range exceeds 0xffffff, absolute atoms are stored as three separate fields
        // of large_bits each. Otherwise they are stored as one number of big_bits.
        large = large || size > 0xffffff;
    }
    const std::uint32_t big_bits = large ? 0 : bits_of_ints(sizes);
    if (packing.small_index < kFirstIndex || packing.small_index >= kLastIndex) {
        return "the small-difference index is out of range";
    }
    SmallRange small;
    small.set(packing.small_index);
    // A decoded difference v means v − half, which centres the range on zero. half_below is half
    // of the next smaller range, with the index clamped at 9.
    small.half = kMagicInts[static_cast<std::size_t>(small.index)] / 2;
    small.half_below = kMagicInts[static_cast<std::size_t>(std::max(kFirstIndex, small.index - 1))] / 2;

    BitReader reader(bytes);
    std::size_t done = 0;
    // run starts at 0, so until the first flag of 1 each absolute atom is written alone.
    std::uint32_t run = 0;
    const std::string short_data = "the packed coordinates end early";
    while (done < atoms) {
        std::array<std::int32_t, 3> previous{};
        if (large) {
            for (std::size_t k = 0; k < 3; ++k) {
                std::uint32_t value = 0;
                if (!reader.bits(large_bits[k], value)) {
                    return short_data;
                }
                previous[k] = static_cast<std::int32_t>(value);
            }
        } else if (!reader.ints(big_bits, sizes, previous)) {
            return short_data;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            // Unsigned arithmetic: wrapping is what the grid means, not UB.
            previous[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(previous[k]) +
                                                    static_cast<std::uint32_t>(packing.min_int[k]));
        }
        std::uint32_t flag = 0;
        if (!reader.bits(1, flag)) {
            return short_data;
        }
        std::int32_t smaller_step = 0;
        if (flag == 1) {
            // The run length (a multiple of 3) and whether the range shrinks,
            // stays or grows share five bits; a run stays until changed.
            if (!reader.bits(5, run)) {
                return short_data;
            }
            // run % 3 equal to 0, 1 or 2 shrinks, keeps or grows the range. A 5-bit value of 13
            // keeps the range with a run of 12, which is four difference atoms; 11 grows it with
            // three.
            smaller_step = static_cast<std::int32_t>(run % 3) - 1;
            run -= run % 3;
        }
        // With no run the absolute atom is written here. With a run it is written inside the
        // loop's first step.
        if (run == 0) {
            if (!put(out, done, atoms, previous)) {
                return "more atoms are packed than the frame has";
            }
        }
        for (std::uint32_t k = 0; k < run; k += 3) {
            std::array<std::int32_t, 3> current{};
            if (!reader.ints(static_cast<std::uint32_t>(small.index), small.sizes, current)) {
                return short_data;
            }
            // With range 8 at index 9, half is 4, so a packed 6 means +2 from the previous atom.
            for (std::size_t d = 0; d < 3; ++d) {
                current[d] = static_cast<std::int32_t>(static_cast<std::uint32_t>(current[d]) +
                                                       static_cast<std::uint32_t>(previous[d]) -
                                                       static_cast<std::uint32_t>(small.half));
            }
            if (k == 0) {
                // The writer swaps the first two atoms of a run (a water's
                // oxygen goes second), so the first one out is the small one.
                std::swap(current, previous);
                if (!put(out, done, atoms, previous)) {
                    return "more atoms are packed than the frame has";
                }
            } else {
                // Later atoms of the run are each a difference from the atom placed just before
                // them, starting from the first small atom.
                previous = current;
            }
            if (!put(out, done, atoms, current)) {
                return "more atoms are packed than the frame has";
            }
        }
        // The new index is checked before it is used, so stepping below 9 or up to 73 is refused
        // instead of reading outside the table.
        const std::int32_t index = small.index + smaller_step;
        if (index < kFirstIndex || index >= kLastIndex) {
            return "the small-difference index is out of range";
        }
        // Shrinking moves half down to the old half_below and fetches the half one step lower, or
        // 0 at index 9. Growing moves the old half into half_below.
        if (smaller_step < 0) {
            small.half = small.half_below;
            small.half_below =
                index > kFirstIndex ? kMagicInts[static_cast<std::size_t>(index - 1)] / 2 : 0;
        } else if (smaller_step > 0) {
            small.half_below = small.half;
            small.half = kMagicInts[static_cast<std::size_t>(index)] / 2;
        }
        // Runs after every group, even without a step, so the next run uses the current ranges.
        small.set(index);
    }
    // Every atom is placed; any leftover packed bits are ignored.
    return {};
}

namespace {

/// The fixed part of an XTC frame.
struct XtcHeader {
    std::int32_t atoms = 0;
    std::int32_t step = 0;
    float time = 0.0F;
    float box[9] = {};
};

enum class HeaderRead : std::int32_t {
    Ok = 0,
    Short = 1,    ///< the file ends inside the header
    Invalid = 2,  ///< not an XTC frame header
};

// The atom count appears twice. A mismatch or a negative count makes the header Invalid; running
// out of bytes makes it Short.
HeaderRead read_header(RecordReader& reader, XtcHeader& header) {
    std::int32_t magic = 0;
    std::int32_t atoms_again = 0;
    if (!reader.i32(magic)) {
        return HeaderRead::Short;
    }
    if (magic != kXtcMagic) {
        return HeaderRead::Invalid;
    }
    if (!reader.i32(header.atoms) || !reader.i32(header.step) || !reader.f32(header.time)) {
        return HeaderRead::Short;
    }
    for (float& value : header.box) {
        if (!reader.f32(value)) {
            return HeaderRead::Short;
        }
    }
    if (!reader.i32(atoms_again)) {
        return HeaderRead::Short;
    }
    return header.atoms >= 0 && atoms_again == header.atoms ? HeaderRead::Ok
                                                            : HeaderRead::Invalid;
}

/// The bytes after the header: plain floats or the packed block.
HeaderRead frame_body_bytes(RecordReader& reader, const XtcHeader& header, std::uint64_t& bytes) {
    // For up to nine atoms the body is three floats per atom, 12 bytes each, with no count word.
    if (header.atoms <= kPlainAtoms) {
        bytes = 12 * static_cast<std::uint64_t>(header.atoms);
        return HeaderRead::Ok;
    }
    // precision, 3 minimum and 3 maximum grid values, the small index.
    if (!reader.skip(8 * 4)) {
        return HeaderRead::Short;
    }
    std::int32_t packed = 0;
    if (!reader.i32(packed)) {
        return HeaderRead::Short;
    }
    // Every packed atom takes at least one bit, so a larger atom count is
    // damage, and is refused before anything is sized by it.
    if (packed < 0 || static_cast<std::uint64_t>(header.atoms) > 8 * static_cast<std::uint64_t>(packed)) {
        return HeaderRead::Invalid;
    }
    // Nine words (the eight skipped words and the count) plus the packed bytes rounded up to
    // 4-byte words. For example, 10 packed bytes give 36 + 12 = 48.
    bytes = 9 * 4 + ((static_cast<std::uint64_t>(packed) + 3) / 4) * 4;
    return HeaderRead::Ok;
}

class XtcReader final : public OffsetIndexedReader {
public:
    using OffsetIndexedReader::OffsetIndexedReader;

    TrajectoryStatus read_frame(std::size_t number, TrajectoryFrame& frame,
                                std::vector<model::Diagnostic>& diagnostics) override {
        RecordReader& reader = at_frame(number);
        XtcHeader header;
        if (read_header(reader, header) != HeaderRead::Ok) {
            return corrupt_frame(diagnostics, name(), number, "invalid XTC frame header");
        }
        const auto atoms = static_cast<std::size_t>(header.atoms);
        if (check_atom_count(options(), atoms, name(), number, diagnostics) != TrajectoryStatus::Ok) {
            return TrajectoryStatus::Invalid;
        }
        // Sized before decoding, so both paths write into the caller's reused storage.
        frame.positions.resize(3 * atoms);
        const std::string problem = atoms <= kPlainAtoms ? read_plain(frame) : read_packed(atoms, frame);
        if (!problem.empty()) {
            return corrupt_frame(diagnostics, name(), number, problem);
        }
        for (std::size_t i = 0; i < 9; ++i) {
            frame.box[i / 3][i % 3] = 10.0 * static_cast<double>(header.box[i]);
        }
        // An all-zero box is taken to mean no box.
        frame.has_box = std::any_of(std::begin(header.box), std::end(header.box),
                                    [](float v) { return v != 0.0F; });
        frame.time_ps = static_cast<double>(header.time);
        frame.has_time = true;
        frame.has_charges = false;
        return TrajectoryStatus::Ok;
    }

private:
    // Plain coordinates are float32 nanometres, widened and multiplied by 10.
    std::string read_plain(TrajectoryFrame& frame) {
        if (!records().f32_array(frame.positions.size(), frame.positions.data())) {
            return "the coordinates end early";
        }
        for (double& value : frame.positions) {
            value *= 10.0;
        }
        return {};
    }

    std::string read_packed(std::size_t atoms, TrajectoryFrame& frame) {
        float precision = 0.0F;
        XtcPacking packing;
        std::int32_t packed = 0;
        bool ok = records().f32(precision);
        for (std::size_t k = 0; k < 3; ++k) {
            ok = ok && records().i32(packing.min_int[k]);
        }
        for (std::size_t k = 0; k < 3; ++k) {
            ok = ok && records().i32(packing.max_int[k]);
        }
        // The bound checked at opening is checked again, because the body is read afresh here.
        ok = ok && records().i32(packing.small_index) && records().i32(packed) && packed >= 0 &&
             atoms <= 8 * static_cast<std::uint64_t>(packed);
        if (!ok) {
            return "the packed-coordinate header is incomplete";
        }
        // The negated comparison also refuses NaN, which fails every comparison. isfinite refuses
        // infinity.
        if (!(precision > 0.0F) || !std::isfinite(precision)) {
            return "the precision is not a positive number";
        }
        // bytes_ and grid_ are members, so their storage is reused from frame to frame.
        bytes_.resize(static_cast<std::size_t>(packed));
        if (!records().bytes(bytes_.size(), bytes_.data())) {
            return "the packed coordinates end early";
        }
        grid_.resize(3 * atoms);
        std::string problem = unpack_xtc_coordinates(std::string_view(bytes_.data(), bytes_.size()),
                                                     packing, atoms, grid_);
        if (!problem.empty()) {
            return problem;
        }
        // Grid over precision is in nanometres. With precision 1000, a grid value of 1234 becomes
        // 1.234 nm, then 12.34 Å.
        const double scale = static_cast<double>(precision);
        for (std::size_t i = 0; i < grid_.size(); ++i) {
            frame.positions[i] = static_cast<double>(grid_[i]) / scale * 10.0;
        }
        return {};
    }

    std::vector<char> bytes_;
    std::vector<std::int32_t> grid_;
};

}  // namespace

TrajectoryOpenResult open_xtc_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options) {
    TrajectoryOpenResult result;
    std::vector<std::uint64_t> starts;
    RecordReader reader(*source, ByteOrder::Big);
    while (reader.remaining() > 0) {
        const std::uint64_t start = reader.offset();
        XtcHeader header;
        std::uint64_t body = 0;
        HeaderRead read = read_header(reader, header);
        if (read == HeaderRead::Ok) {
            read = frame_body_bytes(reader, header, body);
        }
        // An Invalid header before anything is indexed must be the first, so the file is refused
        // as not XTC. A later one ends opening with a diagnostic, the default Invalid status and
        // no reader.
        if (read == HeaderRead::Invalid && starts.empty()) {
            return open_failure(name, kCodeFormat, "not an XTC file: no XTC frame header at the start");
        }
        if (read == HeaderRead::Invalid) {
            // Message frame numbers are starts.size() + 1, the 1-based number of the frame being
            // examined.
            corrupt_frame(result.diagnostics, name, starts.size() + 1, "invalid XTC frame header");
            return result;
        }
        // A header or body that runs past the end is a truncated last frame: it is warned about
        // and not indexed, and the frames before it are kept.
        if (read == HeaderRead::Short || start + kHeaderBytes + body > reader.size()) {
            warn_truncated(result.diagnostics, name, starts.size() + 1);
            break;
        }
        starts.push_back(start);
        // The seek is measured from the frame start, so where frame_body_bytes left the reader
        // does not matter.
        reader.seek(start + kHeaderBytes + body);
    }
    // An empty source also opens with status Ok and an empty index.
    result.status = TrajectoryStatus::Ok;
    result.reader = std::make_unique<XtcReader>(std::move(source), std::move(name), options,
                                                std::move(starts), ByteOrder::Big);
    return result;
}

}  // namespace tarn::structure::trajectory
