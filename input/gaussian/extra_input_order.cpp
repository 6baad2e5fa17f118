// The sequence of extra input sections a route asks for. Each section kind
// follows from route facts (geom=connectivity gives a connectivity table,
// a gen basis gives a basis set block, ...); keyword and option words are
// compared through the default route schema so that abbreviations and
// aliases count.

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "input/gaussian/extra_input.hpp"
#include "input/gaussian/route_schema_paths.hpp"

namespace tarn::input::gaussian {

namespace {

using core::text::to_lower_copy;
using core::text::trim_view;
using Kind = ExtraInputSectionKind;
using Words = std::initializer_list<std::string_view>;

/// Links whose input follows the molecule specification.
constexpr std::string_view kPostGeometryLinks[] = {"l608"};

/// What the schema says of a word used as a keyword name: the matches that
/// `SimpleYAMLParser::keywords_equivalent` compares, resolved once so that
/// the many questions below do not rescan the schema's groups.
struct KeywordIdentity {
    GroupMatch keyword;
    GroupMatch method;
    std::string normalized;
};

KeywordIdentity identify_keyword(const SimpleYAMLParser& schema, std::string_view word) {
    return {schema.match_keyword(word), schema.match_method(word), schema.normalize_token(word)};
}

/// Same answer as `SimpleYAMLParser::keywords_equivalent` on the two words.
bool same_keyword(const KeywordIdentity& a, const KeywordIdentity& b) {
    if (a.keyword.group != nullptr && b.keyword.group != nullptr) {
        return a.keyword.group == b.keyword.group;
    }
    if (a.method.group != nullptr && b.method.group != nullptr) {
        return a.method.group == b.method.group;
    }
    if (!a.method.canonical.empty() && !b.method.canonical.empty()) {
        return a.method.canonical == b.method.canonical;
    }
    return a.normalized == b.normalized;
}

/// The option groups of a keyword, found as `SimpleYAMLParser::match_option`
/// finds them: under the resolved canonical name, else the group's first form.
const std::vector<CandidateGroup>* option_groups_of(const SimpleYAMLParser& schema,
                                                    const KeywordIdentity& identity) {
    const GroupMatch& resolved =
        identity.keyword.resolves() ? identity.keyword : identity.method;
    if (!resolved.resolves()) {
        return nullptr;
    }
    const auto& lists = schema.model().option_groups;
    if (const auto it = lists.find(resolved.canonical); it != lists.end()) {
        return &it->second;
    }
    if (resolved.group != nullptr && !resolved.group->forms.empty()) {
        if (const auto it = lists.find(resolved.group->forms.front()); it != lists.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

/// Every keyword name the route facts ask about.
constexpr std::string_view kFactKeywords[] = {
    "geom",     "modconnect", "opt",        "readisotopes", "external",       "extralinks",
    "hardfirst", "softfirst", "softonly",   "modify",       "cphf",           "freq",
    "charge",   "admp",       "bomd",       "readvelocity", "readmwvelocity", "scrf",
    "irc",      "input",      "both",       "mopacexternal", "gen",           "genecp",
    "extrabasis", "massage",  "field",      "pseudo",       "extradensitybasis", "dftb",
    "guess",    "gvb",        "cas",        "casscf",       "readwindow",     "ept",
    "nmr",      "pop",        "readatradii", "iop",         "prop",           "output",
};

/// Identities of the fact keywords in the default schema, built once.
const std::map<std::string, KeywordIdentity, std::less<>>& fact_keyword_identities() {
    static const std::map<std::string, KeywordIdentity, std::less<>> table = [] {
        std::map<std::string, KeywordIdentity, std::less<>> out;
        const SimpleYAMLParser& schema = default_keyword_schema();
        for (std::string_view name : kFactKeywords) {
            out.emplace(std::string(name), identify_keyword(schema, name));
        }
        return out;
    }();
    return table;
}

/// One option word (key or value) of a route keyword and its option group.
struct OptionWord {
    std::string normalized;
    const CandidateGroup* group = nullptr;
};

/// A route keyword with its schema facts resolved once.
struct ResolvedKeyword {
    const KeywordInfo* info = nullptr;
    KeywordIdentity identity;
    const std::vector<CandidateGroup>* option_groups = nullptr;
    std::vector<OptionWord> keys;
    std::vector<OptionWord> values;
};

/// Questions about one parsed route, answered through the default schema
/// with the same equivalence as `keywords_equivalent` and
/// `options_equivalent`.
class RouteQuery {
public:
    explicit RouteQuery(const ParsedKeywords& route)
        : route_(route), schema_(default_keyword_schema()) {
        for (const KeywordInfo& info : route.keywords) {
            keywords_.push_back(resolve(info));
        }
    }

    /// Some keyword equivalent to one of `names`.
    bool keyword(Words names) const {
        for (const ResolvedKeyword& resolved : keywords_) {
            for (std::string_view name : names) {
                if (same_keyword(resolved.identity, identity_of(name))) {
                    return true;
                }
            }
        }
        return false;
    }

    /// A keyword equivalent to `name` with an option key or value
    /// equivalent to one of `options`.
    bool keyword_option(std::string_view name, Words options) const {
        const KeywordIdentity& wanted = identity_of(name);
        for (const ResolvedKeyword& resolved : keywords_) {
            if (same_keyword(resolved.identity, wanted) && has_option(resolved, options)) {
                return true;
            }
        }
        return false;
    }

    /// Some keyword of any name with an option key or value equivalent to
    /// one of `options`.
    bool option_anywhere(Words options) const {
        for (const ResolvedKeyword& resolved : keywords_) {
            if (has_option(resolved, options)) {
                return true;
            }
        }
        return false;
    }

    /// A keyword equivalent to `name` with an option of key `key` and the
    /// value `value` (iop(6/50=1)).
    bool keyword_option_value(std::string_view name, std::string_view key,
                              std::string_view value) const {
        const KeywordIdentity& wanted = identity_of(name);
        for (const ResolvedKeyword& resolved : keywords_) {
            if (!same_keyword(resolved.identity, wanted)) {
                continue;
            }
            std::size_t i = 0;
            for (const auto& entry : resolved.info->options) {
                if (option_matches(resolved, resolved.keys[i], key) &&
                    trim_view(entry.second) == value) {
                    return true;
                }
                ++i;
            }
        }
        return false;
    }

    bool method_is(std::string_view method) const { return lowered(route_.method) == method; }
    bool basis_is(std::string_view basis) const { return lowered(route_.basis) == basis; }

    /// The method specification holds one of `options` as a whole word.
    bool method_text_option(Words options) const {
        return text_has_word(lowered(route_.method_spec), options);
    }
    bool oniom_text_option(Words options) const {
        return text_has_word(lowered(route_.oniom_spec), options);
    }

    bool method_equivalent(std::string_view name) const {
        return !route_.method.empty() &&
               same_keyword(identify_keyword(schema_, route_.method), identity_of(name));
    }

    /// Unrestricted method: the method text, or a keyword the schema knows
    /// as a method, begins with "u".
    bool unrestricted() const {
        if (starts_with_u(lowered(route_.method_spec))) {
            return true;
        }
        for (const ResolvedKeyword& resolved : keywords_) {
            if (resolved.identity.method.resolves() &&
                starts_with_u(schema_.normalize_keyword(resolved.info->name))) {
                return true;
            }
        }
        return false;
    }

    /// An extralinks option names a link whose input follows the geometry.
    bool post_geometry_link() const {
        const KeywordIdentity& extralinks = identity_of("extralinks");
        for (const ResolvedKeyword& resolved : keywords_) {
            if (!same_keyword(resolved.identity, extralinks)) {
                continue;
            }
            for (const auto& [key, value] : resolved.info->options) {
                if (is_post_geometry_link(key) || is_post_geometry_link(value)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    ResolvedKeyword resolve(const KeywordInfo& info) const {
        ResolvedKeyword resolved;
        resolved.info = &info;
        resolved.identity = identify_keyword(schema_, info.name);
        resolved.option_groups = option_groups_of(schema_, resolved.identity);
        for (const auto& [key, value] : info.options) {
            resolved.keys.push_back(option_word(resolved, key));
            resolved.values.push_back(option_word(resolved, value));
        }
        return resolved;
    }

    OptionWord option_word(const ResolvedKeyword& resolved, std::string_view word) const {
        OptionWord out{schema_.normalize_token(word), nullptr};
        if (resolved.option_groups != nullptr) {
            out.group = match_group(out.normalized, *resolved.option_groups).group;
        }
        return out;
    }

    /// Same answer as `options_equivalent(keyword, word, option)`.
    bool option_matches(const ResolvedKeyword& resolved, const OptionWord& word,
                        std::string_view option) const {
        const std::string normalized = schema_.normalize_token(option);
        if (word.normalized == normalized) {
            return true;
        }
        if (word.group == nullptr || resolved.option_groups == nullptr) {
            return false;
        }
        return match_group(normalized, *resolved.option_groups).group == word.group;
    }

    bool has_option(const ResolvedKeyword& resolved, Words options) const {
        for (std::size_t i = 0; i < resolved.keys.size(); ++i) {
            for (std::string_view option : options) {
                if (option_matches(resolved, resolved.keys[i], option) ||
                    option_matches(resolved, resolved.values[i], option)) {
                    return true;
                }
            }
        }
        return false;
    }

    const KeywordIdentity& identity_of(std::string_view name) const {
        const auto& table = fact_keyword_identities();
        if (const auto it = table.find(name); it != table.end()) {
            return it->second;
        }
        auto it = extra_names_.find(name);
        if (it == extra_names_.end()) {
            it = extra_names_.emplace(std::string(name), identify_keyword(schema_, name)).first;
        }
        return it->second;
    }

    static std::string lowered(std::string_view text) { return to_lower_copy(trim_view(text)); }

    static bool starts_with_u(std::string_view text) { return !text.empty() && text[0] == 'u'; }

    static bool is_word_char(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    }

    static bool text_has_word(std::string_view text, Words words) {
        for (std::string_view word : words) {
            const std::string needle = to_lower_copy(word);
            if (needle.empty()) {
                continue;
            }
            for (std::size_t at = text.find(needle); at != std::string_view::npos;
                 at = text.find(needle, at + 1)) {
                const bool free_before = at == 0 || !is_word_char(text[at - 1]);
                const std::size_t after = at + needle.size();
                const bool free_after = after >= text.size() || !is_word_char(text[after]);
                if (free_before && free_after) {
                    return true;
                }
            }
        }
        return false;
    }

    /// Trim, drop all whitespace, lower-case, drop one leading "=", and
    /// prefix "l" to a bare link number (608 and L608 both give l608).
    static std::string normalize_link_identifier(std::string_view text) {
        std::string out;
        for (char c : trim_view(text)) {
            if (std::isspace(static_cast<unsigned char>(c)) == 0) {
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        if (!out.empty() && out.front() == '=') {
            out.erase(0, 1);
        }
        const bool digits = !out.empty() && std::all_of(out.begin(), out.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        return digits ? "l" + out : out;
    }

    static bool is_post_geometry_link(std::string_view text) {
        const std::string link = normalize_link_identifier(text);
        return std::find(std::begin(kPostGeometryLinks), std::end(kPostGeometryLinks), link) !=
               std::end(kPostGeometryLinks);
    }

    const ParsedKeywords& route_;
    const SimpleYAMLParser& schema_;
    std::vector<ResolvedKeyword> keywords_;
    mutable std::map<std::string, KeywordIdentity, std::less<>> extra_names_;
};

/// Some pair has a multiplicity other than 1 (no pairs: the bare
/// multiplicity is not 1).
bool is_open_shell(const GeomSection& geometry) {
    const std::vector<ChargeSpinPair> pairs = geometry.charge_spin_pairs();
    if (pairs.empty()) {
        return geometry.multiplicity != 1;
    }
    return std::any_of(pairs.begin(), pairs.end(),
                       [](const ChargeSpinPair& pair) { return pair.multiplicity != 1; });
}

bool is_pdb_property(const std::string& key) {
    const std::string lower = to_lower_copy(key);
    return lower == "resname" || lower == "resnum" || lower == "pdbname" || lower == "residue" ||
           lower == "chainid";
}

bool has_pdb_properties(const AtomInfo& info) {
    return std::any_of(info.properties.begin(), info.properties.end(),
                       [](const auto& entry) { return is_pdb_property(entry.first); });
}

bool has_pdb_atoms(const GeomSection& geometry) {
    return std::any_of(geometry.atoms.begin(), geometry.atoms.end(),
                       [](const AtomCoord& atom) { return has_pdb_properties(atom.info); }) ||
           std::any_of(geometry.zmatrix.begin(), geometry.zmatrix.end(),
                       [](const ZMatrixEntry& entry) { return has_pdb_properties(entry.info); });
}

/// Every fact the expected order depends on.
struct RouteFacts {
    bool connect = false, frozen = false, harmonic = false, modify = false;
    bool qst2 = false, qst3 = false;
    bool pdb = false, isotopes = false, external = false, extra_links = false;
    bool mm_parameters = false, frequency = false, charge = false;
    int dynamics_count = 0;
    bool pcm = false, scrf_read = false, irc = false;
    bool semi_gaussian = false, semi_mopac = false;
    bool basis = false, basis_alterations = false, field = false, ecp = false;
    bool density_fitting = false, dftb = false;
    bool guess_input = false, guess_lowsymm = false, guess_cards = false, guess_alter = false,
         guess_permute = false;
    bool unrestricted = false, open_shell = false;
    bool gvb = false, state_average = false, spin_orbit = false, window = false;
    bool ept = false, nmr_atoms = false, radii = false, antechamber = false;
    bool prop_read = false, prop_opt = false, nbo = false;
    bool select_normal_modes = false, read_hindered = false, select_anharmonic_modes = false,
         read_anharmonic = false, read_fcht = false;
    bool pickett = false, acid = false, proaims = false, matrix_element = false;
};

void derive_geometry_facts(const RouteQuery& q, RouteFacts& f) {
    f.connect = q.keyword_option("geom", {"connectivity", "connect", "modconnect"}) ||
                q.keyword({"modconnect"});
    const Words read_opt = {"readopt", "readoptimize", "rdoptimize"};
    f.frozen = q.keyword_option("geom", read_opt) || q.keyword_option("opt", read_opt);
    f.harmonic = q.keyword_option("geom", {"readharmonic"});
    f.modify = q.keyword_option("opt", {"modredundant", "modredun", "modr", "addgic"});
    f.qst2 = q.keyword_option("opt", {"qst2"});
    f.qst3 = q.keyword_option("opt", {"qst3"});
}

void derive_model_facts(const RouteQuery& q, RouteFacts& f) {
    f.isotopes = q.keyword({"readisotopes"}) || q.option_anywhere({"readisotopes"});
    f.external = q.keyword_option("external", {"readinput"});
    f.extra_links = q.post_geometry_link();
    const Words mm = {"hardfirst", "softfirst", "softonly", "modify"};
    f.mm_parameters = q.option_anywhere(mm) || q.keyword(mm) || q.method_text_option(mm) ||
                      q.oniom_text_option(mm);
    f.frequency = q.keyword_option("cphf", {"rdfreq"}) || q.keyword_option("freq", {"roa"});
    f.charge = q.keyword({"charge"});
    f.dynamics_count = (q.keyword({"admp", "bomd"}) ? 1 : 0) +
                       (q.keyword({"readvelocity"}) || q.option_anywhere({"readvelocity"}) ? 1 : 0) +
                       (q.keyword({"readmwvelocity"}) || q.option_anywhere({"readmwvelocity"}) ? 1 : 0);
    f.scrf_read = q.keyword_option("scrf", {"read"});
    f.pcm = f.scrf_read && q.keyword_option("scrf", {"externaliteration", "oniompcm"});
    f.irc = q.keyword_option("irc", {"report=read", "read"}) ||
            (q.keyword_option("irc", {"report"}) && q.option_anywhere({"read"}));
    f.semi_gaussian = q.keyword({"input", "both"});
    f.semi_mopac = q.keyword({"mopacexternal", "both"});
}

void derive_basis_facts(const RouteQuery& q, RouteFacts& f) {
    f.basis = q.basis_is("gen") || q.basis_is("genecp") || q.keyword({"gen", "genecp", "extrabasis"});
    f.basis_alterations = q.keyword({"massage"});
    f.field = q.keyword_option("field", {"read"});
    f.ecp = q.basis_is("genecp") || q.keyword({"genecp"}) || q.keyword_option("pseudo", {"cards"});
    f.density_fitting = q.keyword({"extradensitybasis"});
    f.dftb = q.method_is("dftb") || q.keyword({"dftb"});
}

void derive_orbital_facts(const RouteQuery& q, const GeomSection* geometry, RouteFacts& f) {
    f.guess_input = q.keyword_option("guess", {"input"});
    f.guess_lowsymm = q.keyword_option("guess", {"lowsymm"});
    f.guess_cards = q.keyword_option("guess", {"cards"});
    f.guess_alter = q.keyword_option("guess", {"alter"});
    f.guess_permute = q.keyword_option("guess", {"permute"});
    f.unrestricted = q.unrestricted();
    f.open_shell = geometry != nullptr && is_open_shell(*geometry);
    f.gvb = q.keyword({"gvb"});
    const bool cas_method = q.method_is("cas") || q.method_is("casscf") ||
                            q.method_equivalent("casscf") || q.method_equivalent("cas");
    f.state_average = q.keyword_option("cas", {"stateaverage"}) ||
                      q.keyword_option("casscf", {"stateaverage"}) ||
                      (cas_method && q.method_text_option({"stateaverage"}));
    f.spin_orbit = q.keyword_option("cas", {"spinorbit"}) ||
                   q.keyword_option("casscf", {"spinorbit"}) ||
                   (cas_method && q.method_text_option({"spinorbit"}));
    f.window = q.keyword({"readwindow"}) || q.option_anywhere({"readwindow"});
}

void derive_property_facts(const RouteQuery& q, const GeomSection* geometry, RouteFacts& f) {
    f.pdb = geometry != nullptr && has_pdb_atoms(*geometry);
    f.ept = q.keyword_option("ept", {"readorbitals"});
    f.nmr_atoms = q.keyword_option("nmr", {"readatoms"});
    f.radii = q.keyword_option("pop", {"readradii", "readatradii"}) || q.keyword({"readatradii"});
    f.antechamber = q.keyword_option("pop", {"mk"}) && q.keyword_option_value("iop", "6/50", "1");
    f.prop_read = q.keyword_option("prop", {"read"});
    f.prop_opt = q.keyword_option("prop", {"opt"});
    f.nbo = q.keyword_option("pop", {"nboread", "nbo6read"});
    f.select_normal_modes = q.keyword_option("freq", {"selectnormalmodes"});
    f.read_hindered = q.keyword_option("freq", {"readhindered"});
    f.select_anharmonic_modes = q.keyword_option("freq", {"selectanharmonicmodes"});
    f.read_anharmonic = q.keyword_option("freq", {"readanharmonic"});
    f.read_fcht = q.keyword_option("freq", {"readfcht"});
    f.pickett = q.keyword_option("output", {"pickett"});
    f.acid = q.keyword_option("nmr", {"cgst"}) && q.keyword_option_value("iop", "10/93", "1");
    f.proaims = q.keyword_option("output", {"wfn", "psi"});
    f.matrix_element = q.keyword_option("output", {"matrixelement", "raw"});
}

/// Appends `kind` when `fact` holds, twice when `twice` holds as well.
void add(std::vector<Kind>& order, bool fact, Kind kind, bool twice = false) {
    if (!fact) {
        return;
    }
    order.push_back(kind);
    if (twice) {
        order.push_back(kind);
    }
}

void add_geometry_kinds(const RouteFacts& f, std::vector<Kind>& order) {
    add(order, f.connect, Kind::Connectivity);
    add(order, f.frozen, Kind::FrozenAtomAlterations);
    add(order, f.modify, Kind::CoordinateModifications);
    if (!f.qst2 && !f.qst3) {
        return;
    }
    order.push_back(Kind::SecondTitleAndMolecule);
    add(order, f.connect, Kind::SecondConnectivity);
    add(order, f.frozen, Kind::SecondFrozenAtomAlterations);
    add(order, f.modify, Kind::SecondCoordinateModifications);
    if (!f.qst3) {
        return;
    }
    order.push_back(Kind::ThirdTitleAndTSStructure);
    add(order, f.connect, Kind::ThirdConnectivity);
    add(order, f.frozen, Kind::ThirdFrozenAtomAlterations);
    add(order, f.modify, Kind::ThirdCoordinateModifications);
}

void add_model_kinds(const RouteFacts& f, std::vector<Kind>& order) {
    add(order, f.pdb, Kind::PDBSecondaryStructure);
    add(order, f.isotopes, Kind::AtomicMasses);
    add(order, f.external, Kind::External);
    add(order, f.extra_links, Kind::LinkSpecificInput);
    add(order, f.mm_parameters, Kind::MolecularMechanicsParameters);
    add(order, f.frequency, Kind::FrequencyOfInterest);
    add(order, f.charge, Kind::BackgroundCharges);
    for (int i = 0; i < f.dynamics_count; ++i) {
        order.push_back(Kind::BOMDADMPInput);
    }
    add(order, f.pcm, Kind::PCMInput);
    add(order, f.irc, Kind::IRCCoordinates);
    add(order, f.harmonic, Kind::HarmonicConstraints);
    add(order, f.semi_gaussian, Kind::SemiEmpiricalGaussianFormat);
    add(order, f.semi_mopac, Kind::SemiEmpiricalMOPACFormat);
    add(order, f.basis, Kind::BasisSet);
    add(order, f.basis_alterations, Kind::BasisSetAlterations);
    add(order, f.field, Kind::FiniteFieldCoefficients);
    add(order, f.ecp, Kind::ECPSpecification);
    add(order, f.density_fitting, Kind::DensityFittingBasis);
    add(order, f.scrf_read && !f.pcm, Kind::PCMSolvationModel);
    add(order, f.dftb, Kind::DFTBParameters);
}

void add_orbital_and_property_kinds(const RouteFacts& f, std::vector<Kind>& order) {
    add(order, f.guess_input, Kind::InitialGuessSource);
    add(order, f.guess_lowsymm, Kind::SymmetryTypesToCombine);
    add(order, f.guess_cards, Kind::OrbitalSpecifications, f.unrestricted);
    add(order, f.guess_alter, Kind::OrbitalAlterations, f.unrestricted);
    add(order, f.guess_permute, Kind::OrbitalReordering, f.unrestricted || f.open_shell);
    add(order, f.gvb, Kind::GVBPairOrbitals);
    add(order, f.state_average, Kind::CASStateWeights);
    add(order, f.spin_orbit, Kind::SpinOrbitStates);
    add(order, f.window, Kind::OrbitalFreezing);
    add(order, f.ept, Kind::EPTOrbitals);
    add(order, f.nmr_atoms, Kind::SpinSpinAtomList);
    add(order, f.radii, Kind::AlternateAtomicRadii);
    add(order, f.antechamber, Kind::AntechamberOutputFile);
    add(order, f.prop_read, Kind::ElectrostaticPropertiesData);
    add(order, f.prop_opt, Kind::ElectrostaticPropertiesData);
    add(order, f.nbo, Kind::NBOInput);
    add(order, f.select_normal_modes, Kind::HarmonicNormalModes);
    add(order, f.read_hindered, Kind::HinderedRotorInput);
    add(order, f.select_anharmonic_modes, Kind::AnharmonicNormalModes);
    add(order, f.read_anharmonic, Kind::AnharmonicInput);
    add(order, f.read_fcht, Kind::FCHTInput);
    add(order, f.pickett, Kind::PickettAtomList);
    add(order, f.acid, Kind::ACIDOutputFilename);
    add(order, f.proaims, Kind::PROAIMSOutputFilename);
    add(order, f.matrix_element, Kind::MatrixElementFilename);
}

}  // namespace

std::vector<ExtraInputSectionKind> build_expected_extra_input_order(
    const ControlSection& control, const GeomSection* geometry) {
    ParsedKeywords storage;
    const RouteQuery query(effective_parsed_route(control, storage));
    RouteFacts facts;
    derive_geometry_facts(query, facts);
    derive_model_facts(query, facts);
    derive_basis_facts(query, facts);
    derive_orbital_facts(query, geometry, facts);
    derive_property_facts(query, geometry, facts);

    std::vector<ExtraInputSectionKind> order;
    add_geometry_kinds(facts, order);
    add_model_kinds(facts, order);
    add_orbital_and_property_kinds(facts, order);
    return order;
}

}  // namespace tarn::input::gaussian
