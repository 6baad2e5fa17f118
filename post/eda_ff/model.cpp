#include "post/eda_ff/model.hpp"

#include <algorithm>
#include <stdexcept>

namespace tarn::post::eda_ff {

std::string electrostatic_model_name(ElectrostaticModel model) {
    switch (model) {
        case ElectrostaticModel::Coulomb:
            return "1/r";
        case ElectrostaticModel::InverseSquare:
            return "1/r^2";
    }
    return "unknown";
}

std::string lj_mixing_rule_name(LJMixingRule rule) {
    switch (rule) {
        case LJMixingRule::Auto:
            return "auto";
        case LJMixingRule::UffGeometric:
            return "UFF geometric";
        case LJMixingRule::RminHalfAdditive:
            return "Rmin/2 additive";
    }
    return "unknown";
}

std::string eda_ff_status_name(EDAFFStatus status) {
    switch (status) {
        case EDAFFStatus::Empty:
            return "empty";
        case EDAFFStatus::Complete:
            return "complete";
        case EDAFFStatus::InvalidInput:
            return "invalid input";
    }
    return "unknown";
}

namespace {

/// True when entry (a, b) of a row-major matrix with `count` columns lies
/// inside `size` stored entries. Divides instead of multiplying, so a huge
/// count cannot wrap a * count + b back into range.
bool stored_entry(std::size_t a, std::size_t b, std::size_t count, std::size_t size) {
    const std::size_t full_rows = size / count;
    return a < full_rows || (a == full_rows && b < size % count);
}

}  // namespace

const EnergyComponents& EDAFFResult::fragment_pair(std::size_t a, std::size_t b) const {
    // The second test guards a hand-built result whose matrix is shorter than
    // fragment_count says.
    if (std::max(a, b) >= fragment_count ||
        !stored_entry(a, b, fragment_count, fragment_pairs.size())) {
        throw std::out_of_range("EDA-FF fragment matrix index is out of range");
    }
    return fragment_pairs[a * fragment_count + b];
}

}  // namespace tarn::post::eda_ff
