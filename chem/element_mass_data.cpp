// Provisional: replaced by the generated table.
#include "chem/element_mass_data.hpp"

namespace tarn::chem::elements::detail {

const std::array<double, 119> standard_atomic_masses{};
const std::array<double, 119> most_abundant_isotope_masses{};

}  // namespace tarn::chem::elements::detail
