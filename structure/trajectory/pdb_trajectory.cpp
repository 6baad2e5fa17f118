/*
 * Reads a multi-model PDB text as a trajectory in two passes. open_pdb_trajectory scans every line
 * once and records where each MODEL block begins and which CRYST1 line gives its cell. PdbReader
 * later reads a requested frame by seeking a LineScanner back to those byte offsets. Only offsets
 * are kept between calls, so frames can be read in any order through the CountedFrameReader base,
 * which turns its 0-based position into the 1-based number read_frame takes. A file without MODEL
 * records becomes one frame starting at offset 0, and a last model cut off before ENDMDL is
 * dropped with a warning.
 */
#include "structure/trajectory/pdb_trajectory.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "structure/trajectory/reader_support.hpp"

namespace tarn::structure::trajectory {

namespace {

namespace text = core::text;

// Marks a frame that has no CRYST1 line; read_cell tests for it before seeking, so it is never
// used as an offset.
constexpr std::uint64_t kNoCell = std::numeric_limits<std::uint64_t>::max();

/// Where a frame's lines start and which CRYST1 line holds its cell.
struct PdbFrameEntry {
    std::uint64_t start = 0;
    std::uint64_t cell_line = kNoCell;
};

// Accepts "MODEL" alone or followed by a space, so a record that merely begins with those letters
// is not taken as a model start.
bool is_model(std::string_view line) {
    return text::starts_with(line, "MODEL") && (line.size() == 5 || line[5] == ' ');
}

// Requires the fourth character to be a space or the line to end there, so an "ENDMDL" line is not
// read as END.
bool is_end(std::string_view line) {
    return text::starts_with(line, "END") && (line.size() == 3 || line[3] == ' ');
}

bool is_atom_record(std::string_view line) {
    return text::starts_with(line, "ATOM  ") || text::starts_with(line, "HETATM");
}

/// Columns `first`..`last` (1-based, inclusive) as a number.
bool column_number(std::string_view line, std::size_t first, std::size_t last, double& out) {
    // A line that ends before `first` has no field; one that ends inside the range gives a shorter
    // field, because substr stops at the line's end: for a 50-character line, columns 47..54 give
    // only its last four characters.
    if (line.size() < first) {
        return false;
    }
    const std::string_view field = line.substr(first - 1, last - first + 1);
    return text::try_parse_double(field, out);
}

class PdbReader final : public CountedFrameReader {
public:
    // scanner_ is built from *source_, which works only because source_ is declared before
    // scanner_ and so is initialised first; reordering the fields would hand the scanner an unset
    // pointer.
    PdbReader(std::unique_ptr<ByteSource> source, std::string name, TrajectoryOptions options,
              std::vector<PdbFrameEntry> entries, bool models)
        : CountedFrameReader(std::move(name), std::move(options), entries.size()),
          source_(std::move(source)),
          entries_(std::move(entries)),
          models_(models),
          scanner_(*source_) {}

    TrajectoryStatus read_frame(std::size_t number, TrajectoryFrame& frame,
                                std::vector<model::Diagnostic>& diagnostics) override {
        // number is 1-based as CountedFrameReader passes it, and at most the entry count, so
        // number - 1 indexes entries_.
        const PdbFrameEntry& entry = entries_[number - 1];
        // Both steps seek the shared scanner_ to their own offset before reading, so neither
        // depends on where the other left it.
        if (read_cell(entry, number, frame, diagnostics) != TrajectoryStatus::Ok ||
            read_atoms(entry, number, frame, diagnostics) != TrajectoryStatus::Ok) {
            return TrajectoryStatus::Invalid;
        }
        frame.has_time = false;
        frame.has_charges = false;
        // Positions hold three doubles per atom, so the atom count is positions.size() / 3.
        return check_atom_count(options(), frame.positions.size() / 3, name(), number, diagnostics);
    }

private:
    TrajectoryStatus read_cell(const PdbFrameEntry& entry, std::size_t number,
                               TrajectoryFrame& frame,
                               std::vector<model::Diagnostic>& diagnostics) {
        // Cleared first so that a frame object reused from an earlier call does not keep that
        // frame's box when this frame has none or its cell is skipped.
        frame.has_box = false;
        if (entry.cell_line == kNoCell) {
            return TrajectoryStatus::Ok;
        }
        scanner_.seek(entry.cell_line);
        const std::optional<std::string_view> line = scanner_.next();
        std::array<double, 3> lengths{};
        std::array<double, 3> angles{};
        // Fixed PDB columns: a, b and c in 7-15, 16-24 and 25-33; alpha, beta and gamma in 34-40,
        // 41-47 and 48-54.
        if (!line || !column_number(*line, 7, 15, lengths[0]) ||
            !column_number(*line, 16, 24, lengths[1]) ||
            !column_number(*line, 25, 33, lengths[2]) ||
            !column_number(*line, 34, 40, angles[0]) ||
            !column_number(*line, 41, 47, angles[1]) ||
            !column_number(*line, 48, 54, angles[2])) {
            return corrupt_frame(diagnostics, name(), number, "invalid CRYST1 record");
        }
        // A unit cube is what some writers put for "no cell".
        if (lengths == std::array<double, 3>{1.0, 1.0, 1.0}) {
            return TrajectoryStatus::Ok;
        }
        const auto box = box_from_lengths_angles(lengths, angles);
        if (!box) {
            return corrupt_frame(diagnostics, name(), number, "invalid CRYST1 cell");
        }
        frame.box = *box;
        frame.has_box = true;
        return TrajectoryStatus::Ok;
    }

    TrajectoryStatus read_atoms(const PdbFrameEntry& entry, std::size_t number,
                                TrajectoryFrame& frame,
                                std::vector<model::Diagnostic>& diagnostics) {
        frame.positions.clear();
        scanner_.seek(entry.start);
        bool first = true;
        while (const std::optional<std::string_view> line = scanner_.next()) {
            // In a model file a block ends at ENDMDL or at the next MODEL. The first line is
            // exempt from the MODEL test because entry.start points at this block's own MODEL
            // line.
            if (models_ && (text::starts_with(*line, "ENDMDL") || (!first && is_model(*line)))) {
                break;
            }
            first = false;
            // END ends the frame in either mode; without models, this and the end of the file are
            // the only stops.
            if (is_end(*line)) {
                break;
            }
            if (!is_atom_record(*line)) {
                continue;
            }
            double xyz[3] = {0.0, 0.0, 0.0};
            if (!column_number(*line, 31, 38, xyz[0]) || !column_number(*line, 39, 46, xyz[1]) ||
                !column_number(*line, 47, 54, xyz[2])) {
                return corrupt_frame(diagnostics, name(), number, "invalid PDB atom coordinate");
            }
            frame.positions.insert(frame.positions.end(), xyz, xyz + 3);
        }
        // A read failure ends the loop just as the end of the file does, so it is told apart here.
        if (scanner_.failed()) {
            return corrupt_frame(diagnostics, name(), number, "the frame cannot be read");
        }
        return TrajectoryStatus::Ok;
    }

    std::unique_ptr<ByteSource> source_;
    std::vector<PdbFrameEntry> entries_;
    bool models_;
    LineScanner scanner_;
};

/// What indexing a PDB text found.
struct PdbIndex {
    std::vector<PdbFrameEntry> entries;
    bool models = false;
    bool atoms = false;
    bool open_model = false;
};

// cell_line carries the last CRYST1 offset seen so far across calls, and each MODEL copies it into
// its new entry, so a cell written once before the models applies to all of them. Example: CRYST1
// at 0, MODEL at 100, then MODEL at 500 with a CRYST1 at 520 inside it, gives entries {100, 0} and
// {500, 520}.
void index_line(std::string_view line, std::uint64_t offset, std::uint64_t& cell_line,
                PdbIndex& index) {
    if (text::starts_with(line, "CRYST1")) {
        cell_line = offset;
        // A cell given inside a model belongs to it.
        if (index.open_model && !index.entries.empty()) {
            index.entries.back().cell_line = offset;
        }
    } else if (is_model(line)) {
        index.models = true;
        index.open_model = true;
        index.entries.push_back({offset, cell_line});
    } else if (text::starts_with(line, "ENDMDL")) {
        index.open_model = false;
    } else if (is_atom_record(line)) {
        index.atoms = true;
    }
}

}  // namespace

TrajectoryOpenResult open_pdb_trajectory(std::unique_ptr<ByteSource> source, std::string name,
                                         const TrajectoryOptions& options) {
    PdbIndex index;
    std::uint64_t cell_line = kNoCell;
    LineScanner scanner(*source);
    scanner.seek(0);
    while (const std::optional<std::string_view> line = scanner.next()) {
        index_line(*line, scanner.line_offset(), cell_line, index);
    }
    if (scanner.failed()) {
        return open_failure(name, kCodeOpen, "the file cannot be read");
    }
    if (!index.atoms) {
        return open_failure(name, kCodeFormat, "PDB input does not contain ATOM or HETATM records");
    }
    TrajectoryOpenResult result;
    if (!index.models) {
        // Without MODEL records the whole file is one frame from offset 0, and the last CRYST1 in
        // the file is its cell.
        index.entries.push_back({0, cell_line});
    } else if (index.open_model) {
        // A model without its ENDMDL is what a writer that was stopped leaves.
        warn_truncated(result.diagnostics, name, index.entries.size());
        // Example: two MODEL blocks where the second lacks ENDMDL warn about frame 2, report 1
        // complete frame and leave one entry.
        index.entries.pop_back();
    }
    result.status = TrajectoryStatus::Ok;
    result.reader = std::make_unique<PdbReader>(std::move(source), std::move(name), options,
                                                std::move(index.entries), index.models);
    return result;
}

}  // namespace tarn::structure::trajectory
