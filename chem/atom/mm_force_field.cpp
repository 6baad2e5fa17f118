#include "chem/atom/mm_force_field.hpp"

#include "core/text.hpp"

namespace tarn::chem::atom {

std::string mmForceFieldName(MMForceField force_field) {
    switch (force_field) {
        case MMForceField::UFF:
            return "UFF";
        case MMForceField::GAFF:
            return "GAFF";
        case MMForceField::AMBER:
            return "AMBER";
    }
    return "unknown";
}

bool parseMMForceField(std::string_view text, MMForceField& out) {
    std::string key(core::text::trim_view(text));
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (key == "uff") {
        out = MMForceField::UFF;
    } else if (key == "gaff" || key == "gaff1") {
        out = MMForceField::GAFF;
    } else if (key == "amber" || key == "amberff") {
        out = MMForceField::AMBER;
    } else {
        return false;
    }
    return true;
}

}  // namespace tarn::chem::atom
