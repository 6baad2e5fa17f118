/*
 * Writes the plain-text report of a run: header lines, fragment definitions, charge summaries and
 * type-source counts, then the optional type, per-atom and atom-pair tables around the
 * fragment-pair table. Text builds up in ReportWriter's string and goes to the stream in blocks of
 * about 4 MiB; after a failed write later text is dropped and each table loop stops at its next
 * end_row. RowCounter reports progress against the total from table_row_count, so the tables
 * counted there must match those print_result writes. The decimal count is writer state: the 6 set
 * by the charge section stays for every table after it.
 */
#include "apps/tarneda/report.hpp"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <map>
#include <string>
#include <string_view>

#include "core/number_format.hpp"

namespace tarneda {
namespace {

using tarn::chem::forcefield::AtomLJAssignment;
using tarn::core::format::append_fixed;
using tarn::core::format::append_integer;
using tarn::core::format::append_padded;
using tarn::core::format::append_scientific;
using tarn::chem::forcefield::LJAssignmentResult;
using tarn::chem::forcefield::LJAssignmentSource;
using tarn::chem::fragment::FragmentGroup;
using tarn::chem::fragment::FragmentPartition;
using tarn::post::eda_ff::EDAFFAtom;
using tarn::post::eda_ff::EDAFFResult;
using tarn::post::eda_ff::EnergyComponents;

/// A charge total that differs from the calculated one by more than this is
/// reported as changed by the rule-charge policy.
constexpr double kChargeTotalTolerance = 1e-10;

/// The report is written to the stream in blocks of about this size.
constexpr std::size_t kBlockSize = std::size_t{1} << 22;

/// Table rows between two progress updates.
constexpr std::uint64_t kRowsPerProgressUpdate = 1u << 16;

double total_energy(const EnergyComponents& energy) {
    return energy.electrostatic + energy.repulsion + energy.dispersion;
}

/// The report text, collected in one buffer that is handed to the stream in
/// large blocks. Once the stream has failed nothing more is written.
class ReportWriter {
public:
    // The extra 4096 bytes give room for the row that crosses the block threshold, so a row of up
    // to that size does not make the buffer grow.
    explicit ReportWriter(std::ostream& out) : out_(out) { text_.reserve(kBlockSize + 4096); }
    // Flushing in the destructor hands over buffered text even when the writer leaves scope early.
    ~ReportWriter() { flush(); }
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    /// Real numbers are written in fixed notation with this many decimals.
    void set_decimals(int decimals) { decimals_ = decimals; }

    ReportWriter& operator<<(std::string_view value) {
        text_.append(value);
        return *this;
    }
    ReportWriter& operator<<(char value) {
        text_.push_back(value);
        return *this;
    }
    // char is excluded so it keeps the single-character overload, and bool is excluded so it is
    // not written as an integer.
    template <std::integral Integer>
        requires(!std::same_as<Integer, char> && !std::same_as<Integer, bool>)
    ReportWriter& operator<<(Integer value) {
        return integer(value);
    }
    ReportWriter& operator<<(double value) { return real(value); }

    template <typename Integer>
    ReportWriter& integer(Integer value, int width = 0) {
        append_integer(text_, value, width);
        return *this;
    }
    ReportWriter& real(double value, int width = 0) {
        append_fixed(text_, value, decimals_, width);
        return *this;
    }
    ReportWriter& scientific(double value) {
        append_scientific(text_, value, decimals_);
        return *this;
    }
    ReportWriter& padded(std::string_view value, int width, bool left = false) {
        append_padded(text_, value, width, left);
        return *this;
    }

    /// Ends a table row; hands a full block to the stream. Returns false once
    /// the stream has failed, so long tables can stop early.
    bool end_row() {
        text_.push_back('\n');
        // Blocks are handed over only at row ends, so text written outside table rows waits for
        // the next end_row or the final flush.
        if (text_.size() >= kBlockSize) {
            flush();
        }
        return !failed_;
    }

    void flush() {
        if (!text_.empty() && !failed_) {
            out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
            // failed_ is read from the stream after each write; once set, later flushes throw the
            // buffered text away, and the clear below keeps the buffer from growing.
            failed_ = !out_;
        }
        text_.clear();
    }

private:
    std::ostream& out_;
    std::string text_;
    int decimals_ = 3;
    bool failed_ = false;
};

/// Counts written table rows for the progress line.
class RowCounter {
public:
    RowCounter(RunSink* progress, std::uint64_t total) : progress_(progress), total_(total) {}
    void row() {
        ++done_;
        // Updates come only on every 65536th row: 200000 rows update at 65536, 131072 and 196608,
        // and the last rows move nothing.
        if (progress_ != nullptr && done_ % kRowsPerProgressUpdate == 0) {
            progress_->advance(done_, total_);
        }
    }

private:
    RunSink* progress_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

void print_inputs(ReportWriter& out, const Options& options,
                  const std::vector<InputSummary>& summaries) {
    // One input gets four labelled lines; several inputs get one line each, with atom counts. The
    // same --frame number is shown for every file.
    if (summaries.size() == 1) {
        const InputSummary& summary = summaries.front();
        out << "Input: " << summary.path << '\n';
        out << "Format: " << input_format_name(summary.format) << '\n';
        out << "Frame: " << options.frame << '/' << summary.frame_count << '\n';
        out << "Topology: " << topology_source_name(summary.topology_source) << '\n';
        return;
    }
    out << "Inputs: " << summaries.size() << '\n';
    for (std::size_t k = 0; k < summaries.size(); ++k) {
        const InputSummary& summary = summaries[k];
        out << "  [" << (k + 1) << "] " << summary.path << "  "
            << input_format_name(summary.format) << "  frame " << options.frame << '/'
            << summary.frame_count << "  atoms " << summary.atom_count << "  topology "
            << topology_source_name(summary.topology_source) << '\n';
    }
}

void print_fragment_definitions(ReportWriter& out, const FragmentPartition& partition) {
    out << "Fragment definitions:\n";
    for (const FragmentGroup& group : partition.groups) {
        // These rows go through end_row so large lists still flush in blocks, but a failed stream
        // does not stop this loop and the rows are not counted for progress.
        out << "  " << group.id << "  " << fragment_label(group) << "  (" << group.atoms.size()
            << " atoms): " << format_atom_runs(group.atoms);
        out.end_row();
    }
}

// The search is by id, the key the charge summaries carry; with no matching group it returns null
// and the final-total line is skipped.
const FragmentGroup* find_group(const FragmentPartition& partition, std::int32_t id) {
    for (const FragmentGroup& group : partition.groups) {
        if (group.id == id) {
            return &group;
        }
    }
    return nullptr;
}

/// Sum of the LJ result's final charges over the group's atoms.
double final_group_charge(const FragmentGroup& group, const LJAssignmentResult& lj_result) {
    double sum = 0.0;
    for (std::size_t atom : group.atoms) {
        // Atom indices past the end of the charge list add nothing to the sum.
        if (atom < lj_result.charges.size()) {
            sum += lj_result.charges[atom];
        }
    }
    return sum;
}

std::string signed_charge_text(std::int32_t charge) {
    // Example: 2 gives "+2", 0 gives "0" and -1 gives "-1".
    return charge >= 1 ? "+" + std::to_string(charge) : std::to_string(charge);
}

void print_charge_summary(ReportWriter& out, const FragmentChargeSummary& summary,
                          const FragmentPartition& partition,
                          const LJAssignmentResult& lj_result) {
    out << "  Fragment " << summary.fragment_id << ' ' << summary.label << ":\n";
    out << "    source: " << fragment_charge_source_name(summary.source) << '\n';
    if (summary.target_charge) {
        out << "    target charge: " << signed_charge_text(*summary.target_charge) << '\n';
    }
    if (!summary.parameter_set.empty()) {
        out << "    parameter set: " << summary.parameter_set << '\n';
    }
    if (!summary.topology.empty()) {
        out << "    topology: " << summary.topology << '\n';
    }
    out << "    calculated total: " << summary.total_charge << " e\n";
    if (const FragmentGroup* group = find_group(partition, summary.fragment_id)) {
        const double final_total = final_group_charge(*group, lj_result);
        // Example: calculated -1.0 and final -0.999 differ by 0.001, above 1e-10, so the final
        // total is printed.
        if (std::abs(final_total - summary.total_charge) > kChargeTotalTolerance) {
            out << "    final total after rule-charge policy: " << final_total << " e\n";
        }
    }
    // Only EEM summaries print the condition estimate and residual, in scientific notation with
    // the current 6 decimals.
    if (summary.source == FragmentChargeSource::Eem) {
        out << "    reciprocal condition estimate: ";
        out.scientific(summary.reciprocal_condition) << '\n';
        out << "    relative residual: ";
        out.scientific(summary.relative_residual) << '\n';
    }
}

void print_charge_assignment(ReportWriter& out, const ChargeAssignmentResult& charge_result,
                             const FragmentPartition& partition,
                             const LJAssignmentResult& lj_result) {
    // Nothing sets the decimals back, so the type table, pair tables and totals that follow also
    // print 6 decimals.
    out.set_decimals(6);
    out << "\nCharge assignment:\n";
    for (const FragmentChargeSummary& summary : charge_result.summaries) {
        print_charge_summary(out, summary, partition, lj_result);
    }
}

void print_type_sources(ReportWriter& out, const LJAssignmentResult& lj_result) {
    // std::map orders the names by their bytes.
    std::map<std::string, std::size_t> counts;
    for (const AtomLJAssignment& assignment : lj_result.atoms) {
        // Each source name is counted once per atom; with no atoms only the label and the line end
        // are written.
        ++counts[tarn::chem::forcefield::lj_assignment_source_name(assignment.source)];
    }
    out << "\nType sources:";
    for (const auto& [name, count] : counts) {
        out << ' ' << name << '=' << count;
    }
    out << '\n';
}

void print_resolved_types(ReportWriter& out, const std::vector<EDAFFAtom>& atoms,
                          const LJAssignmentResult& lj_result, RowCounter& rows) {
    out << "\nResolved Lennard-Jones types:\n";
    out << " Atom  El       Charge  Type          Source             Distance(A)  "
           "Epsilon(kcal/mol)  Rule\n";
    // A default-constructed assignment, and a charge of 0.0, fill the rows of atoms beyond the end
    // of the LJ lists.
    const AtomLJAssignment unresolved;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const AtomLJAssignment& assignment =
            i < lj_result.atoms.size() ? lj_result.atoms[i] : unresolved;
        const double charge = i < lj_result.charges.size() ? lj_result.charges[i] : 0.0;
        out.integer(i + 1, 5) << "  ";
        out.padded(atoms[i].element, 2) << "  ";
        out.real(charge, 11) << "  ";
        out.padded(assignment.type, 12, true) << "  ";
        out.padded(tarn::chem::forcefield::lj_assignment_source_name(assignment.source), 18,
                   true);
        out.real(assignment.distance, 12) << "  ";
        out.real(assignment.epsilon, 17) << "  ";
        // The rule's line number is shown only for atoms typed by a rule that recorded one; every
        // other row shows "-".
        if (assignment.source == LJAssignmentSource::Rule && assignment.rule_line) {
            out << *assignment.rule_line;
        } else {
            out << '-';
        }
        // The loop stops at the first failed write, and a row counts toward progress only after it
        // was written.
        if (!out.end_row()) {
            return;
        }
        rows.row();
    }
}

/// One row of the fragment-pair table, written straight from the matrix.
void print_fragment_pair_row(ReportWriter& out, std::int32_t id_a, std::int32_t id_b,
                             const EnergyComponents& energy) {
    out.integer(id_a, 7).integer(id_b, 8);
    out.real(energy.electrostatic, 19).real(energy.repulsion, 15).real(energy.dispersion, 15);
    out.real(energy.repulsion + energy.dispersion, 15).real(total_energy(energy), 15);
}

void print_fragment_pairs(ReportWriter& out, const FragmentPartition& partition,
                          const EDAFFResult& eda_result, RowCounter& rows) {
    out << "\nFragment-pair energies:\n";
    out << " Frag A  Frag B        Electrostatic      Repulsion     Dispersion            vdW"
           "          Total\n";
    const std::size_t count = partition.groups.size();
    // Each unordered pair is written once, in group order (a before b); 4 fragments give 6 rows,
    // the count table_row_count expects. fragment_pair takes group indices, while the row shows
    // ids.
    for (std::size_t a = 0; a < count; ++a) {
        const std::int32_t id_a = partition.groups[a].id;
        for (std::size_t b = a + 1; b < count; ++b) {
            print_fragment_pair_row(out, id_a, partition.groups[b].id,
                                    eda_result.fragment_pair(a, b));
            if (!out.end_row()) {
                return;
            }
            rows.row();
        }
    }
    // The total line is reached only when every pair row was written.
    const EnergyComponents& total = eda_result.total;
    out << "Total over unique fragment pairs:" << "  Elec=" << total.electrostatic
        << "  Rep=" << total.repulsion << "  Disp=" << total.dispersion
        << "  vdW=" << (total.repulsion + total.dispersion) << "  Total=" << total_energy(total)
        << '\n';
}

/// The id of the group at `index`, or "-" for an atom outside every group,
/// right-aligned in `width`.
void print_group_id(ReportWriter& out, const FragmentPartition& partition, std::size_t index,
                    int width) {
    if (index < partition.groups.size()) {
        out.integer(partition.groups[index].id, width);
    } else {
        out.padded("-", width);
    }
}

void print_atom_contributions(ReportWriter& out, const std::vector<EDAFFAtom>& atoms,
                              const FragmentPartition& partition,
                              const EDAFFResult& eda_result, RowCounter& rows) {
    out << "\nPer-atom contributions:\n";
    out << " Atom  El  Frag      Electrostatic      Repulsion     Dispersion          Total\n";
    const EnergyComponents none;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // An atom beyond the map gets groups.size(), which print_group_id shows as "-".
        const std::size_t group = i < partition.fragment_index_by_atom.size()
                                      ? partition.fragment_index_by_atom[i]
                                      : partition.groups.size();
        // Atoms beyond the contribution list get a default-constructed record.
        const EnergyComponents& energy =
            i < eda_result.atom_contributions.size() ? eda_result.atom_contributions[i] : none;
        out.integer(i + 1, 5) << "  ";
        // No separator follows the element: the right-aligned 6-wide group id supplies the gap.
        out.padded(atoms[i].element, 2);
        print_group_id(out, partition, group, 6);
        out.real(energy.electrostatic, 19).real(energy.repulsion, 15);
        out.real(energy.dispersion, 15).real(total_energy(energy), 15);
        if (!out.end_row()) {
            return;
        }
        rows.row();
    }
}

void print_atom_pairs(ReportWriter& out, const FragmentPartition& partition,
                      const EDAFFResult& eda_result, RowCounter& rows) {
    out << "\nCross-fragment atom-pair contributions:\n";
    out << " Atom i  Atom j  Frag i  Frag j  Distance(A)   Electrostatic      Repulsion"
           "     Dispersion          Total\n";
    for (const auto& pair : eda_result.atom_pairs) {
        // Atom indices are stored 0-based and shown 1-based; fragment_i and fragment_j are group
        // indices shown through their ids.
        out.integer(pair.atom_i + 1, 7).integer(pair.atom_j + 1, 8);
        print_group_id(out, partition, pair.fragment_i, 8);
        print_group_id(out, partition, pair.fragment_j, 8);
        out.real(pair.distance_angstrom, 13).real(pair.energy.electrostatic, 18);
        out.real(pair.energy.repulsion, 15).real(pair.energy.dispersion, 15);
        out.real(total_energy(pair.energy), 15);
        if (!out.end_row()) {
            return;
        }
        rows.row();
    }
}

/// Rows of the tables that are written, for the progress percentage.
std::uint64_t table_row_count(const Options& options, std::size_t atom_count,
                              std::size_t fragment_count, const EDAFFResult& eda_result) {
    // n fragments give n(n-1)/2 pairs, computed in 64 bits; the guard keeps n - 1 from wrapping
    // when n is 0. Example: 5 fragments give 10 rows.
    std::uint64_t rows = static_cast<std::uint64_t>(fragment_count) *
                         (fragment_count > 0 ? fragment_count - 1 : 0) / 2;
    if (options.show_types) {
        rows += atom_count;
    }
    if (options.print_atoms) {
        rows += atom_count;
    }
    if (options.print_pairs) {
        rows += eda_result.atom_pairs.size();
    }
    return rows;
}

}  // namespace

std::string format_atom_runs(const std::vector<std::size_t>& atoms) {
    // Works on a sorted copy without duplicates, so input order and repeats do not matter.
    // Example: {4, 0, 1, 2, 2, 7} becomes {0, 1, 2, 4, 7} and prints "1-3,5,8"; an empty list
    // gives an empty string.
    std::vector<std::size_t> sorted = atoms;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string text;
    std::size_t start = 0;
    while (start < sorted.size()) {
        std::size_t end = start;
        // The run grows while the next index is exactly one more than the current one; the bound
        // test comes first so sorted[end + 1] is never read past the end.
        while (end + 1 < sorted.size() && sorted[end + 1] == sorted[end] + 1) {
            ++end;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(sorted[start] + 1);
        if (end > start) {
            text += '-' + std::to_string(sorted[end] + 1);
        }
        start = end + 1;
    }
    return text;
}

void print_result(std::ostream& stream, const Options& options,
                  const std::vector<InputSummary>& summaries,
                  const std::vector<EDAFFAtom>& atoms, const FragmentPartition& partition,
                  const ChargeAssignmentResult& charge_result,
                  const LJAssignmentResult& lj_result, const EDAFFResult& eda_result,
                  bool typed_mode, RunSink* progress) {
    ReportWriter out(stream);
    // The row total is fixed before any table is written; with a null progress sink, counting
    // still runs but nothing is reported.
    RowCounter rows(progress, table_row_count(options, atoms.size(), partition.groups.size(),
                                              eda_result));
    out.set_decimals(3);
    out << "EDA-FF energy decomposition (kJ/mol)\n";
    print_inputs(out, options, summaries);
    out << "Atoms: " << atoms.size() << '\n';
    out << "Fragments: " << partition.groups.size() << '\n';
    out << "Electrostatic model: "
        << tarn::post::eda_ff::electrostatic_model_name(options.electrostatic) << '\n';
    // The model name comes from the caller's flag and is not recomputed from the options, so it
    // must be the mode used to build the table.
    out << "LJ model: " << (typed_mode ? "typed Rmin/2 additive" : "element UFF geometric")
        << "\n\n";
    print_fragment_definitions(out, partition);
    print_charge_assignment(out, charge_result, partition, lj_result);
    print_type_sources(out, lj_result);
    if (options.show_types) {
        print_resolved_types(out, atoms, lj_result, rows);
    }
    print_fragment_pairs(out, partition, eda_result, rows);
    if (options.print_atoms) {
        print_atom_contributions(out, atoms, partition, eda_result, rows);
    }
    if (options.print_pairs) {
        print_atom_pairs(out, partition, eda_result, rows);
    }
    // The explicit flush hands over the last partial block; the destructor then finds the buffer
    // empty.
    out.flush();
}

}  // namespace tarneda
