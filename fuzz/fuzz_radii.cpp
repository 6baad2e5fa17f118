// Fuzz target of the covalent-radius file reader (BondDetector::loadRadiiText).
// Checked: every radius read is finite and stored under a normalised,
// non-empty symbol; reading the text twice changes nothing; the text never
// removes an element; bond tests with the merged table never give a NaN
// threshold.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/bond/bond_detector.hpp"
#include "fuzz/fuzz_check.hpp"

namespace bond = tarn::chem::bond;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tarn::fuzz::kMaxInputBytes) {
        return -1;
    }
    const auto text = tarn::fuzz::as_text(data, size);

    bond::BondDetector detector;
    const std::size_t builtin = detector.radii.size();
    detector.loadRadiiText(text);
    FUZZ_CHECK(detector.radii.size() >= builtin);
    FUZZ_CHECK(detector.radii.size() <= builtin + tarn::fuzz::line_count(text));
    for (const auto& [symbol, radius] : detector.radii) {
        FUZZ_CHECK(!symbol.empty());
        FUZZ_CHECK(std::isfinite(radius));
        FUZZ_CHECK(bond::utils::normalizeElement(symbol) == symbol);
        FUZZ_CHECK(detector.getRadius(symbol) == radius);
    }

    // Merging is idempotent: the same text again leaves the table as it is.
    const bond::RadiusMap once = detector.radii;
    detector.loadRadiiText(text);
    FUZZ_CHECK(detector.radii == once);

    // A fresh table from the file text alone holds only what the text set.
    bond::BondDetector empty;
    empty.radii.clear();
    empty.loadRadiiText(text);
    for (const auto& [symbol, radius] : empty.radii) {
        FUZZ_CHECK(once.at(symbol) == radius);
    }

    detector.resonance_scale = 1.0;
    detector.double_scale = 0.95;
    detector.triple_scale = 0.9;
    const auto symbols = detector.getAvailableElements();
    FUZZ_CHECK(symbols.size() == detector.radii.size());
    for (std::size_t i = 0; i < symbols.size() && i < 64; ++i) {
        const std::string& other = symbols[symbols.size() - 1 - i];
        const bond::BondInfo info = detector.detectBond(symbols[i], other, 1.0);
        FUZZ_CHECK(!std::isnan(info.threshold));
    }
    return 0;
}
