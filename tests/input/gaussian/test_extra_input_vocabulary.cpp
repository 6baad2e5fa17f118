// The route words the extra-input rules ask about, checked against the
// compiled-in route vocabulary: every (keyword, option) pair the rules test
// must resolve, and routes that request extra input sections must parse
// without warnings and ask for the sections a chemist expects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/gaussian/extra_input.hpp"
#include "input/gaussian/gjf_parser.hpp"
#include "input/gaussian/keyword_parser.hpp"
#include "input/gaussian/route_schema_paths.hpp"

namespace {

namespace gaussian = tarn::input::gaussian;
using gaussian::default_keyword_schema;
using gaussian::G16KeywordParser;
using gaussian::GJFParser;
using gaussian::ParsedKeywords;

struct OptionPair {
    const char* keyword;
    const char* option;
};

// Every (keyword, option) pair the rules compare option words with.
TEST(ExtraInputVocabulary, EveryOptionTheRulesAskAboutIsKnown) {
    const std::vector<OptionPair> pairs = {
        // connectivity, frozen atoms, harmonic constraints
        {"geom", "connectivity"}, {"geom", "connect"}, {"geom", "modconnect"},
        {"geom", "readopt"}, {"geom", "readoptimize"}, {"geom", "rdoptimize"},
        {"geom", "readharmonic"},
        // coordinate modifications, QST2/QST3
        {"opt", "readopt"}, {"opt", "readoptimize"}, {"opt", "rdoptimize"},
        {"opt", "modredundant"}, {"opt", "modredun"}, {"opt", "modr"}, {"opt", "addgic"},
        {"opt", "qst2"}, {"opt", "qst3"},
        // model sections
        {"external", "readinput"}, {"cphf", "rdfreq"}, {"freq", "roa"},
        {"scrf", "read"}, {"scrf", "externaliteration"}, {"scrf", "oniompcm"},
        {"irc", "report"}, {"irc", "read"},
        {"field", "read"}, {"pseudo", "cards"},
        // orbitals
        {"guess", "input"}, {"guess", "lowsymm"}, {"guess", "cards"}, {"guess", "alter"},
        {"guess", "permute"},
        {"cas", "stateaverage"}, {"cas", "spinorbit"},
        {"casscf", "stateaverage"}, {"casscf", "spinorbit"},
        // properties
        {"ept", "readorbitals"}, {"nmr", "readatoms"}, {"nmr", "cgst"},
        {"pop", "readradii"}, {"pop", "readatradii"}, {"pop", "mk"},
        {"pop", "nboread"}, {"pop", "nbo6read"},
        {"prop", "read"}, {"prop", "opt"},
        {"freq", "selectnormalmodes"}, {"freq", "readhindered"},
        {"freq", "selectanharmonicmodes"}, {"freq", "readanharmonic"}, {"freq", "readfcht"},
        {"output", "pickett"}, {"output", "wfn"}, {"output", "psi"},
        {"output", "matrixelement"}, {"output", "raw"},
    };
    const auto& schema = default_keyword_schema();
    for (const OptionPair& pair : pairs) {
        EXPECT_TRUE(schema.knows_option(pair.keyword, pair.option))
            << pair.keyword << "=" << pair.option;
    }
}

// Option words the rules look for under any keyword, each with the keywords
// and methods that take it.
TEST(ExtraInputVocabulary, OptionsLookedForAnywhereBelongToTheirKeywords) {
    const std::vector<OptionPair> pairs = {
        {"geom", "modconnectivity"},
        {"freq", "readisotopes"},
        {"admp", "readvelocity"}, {"admp", "readmwvelocity"},
        {"bomd", "readvelocity"}, {"bomd", "readmwvelocity"},
        {"amber", "hardfirst"}, {"amber", "softfirst"}, {"amber", "softonly"},
        {"amber", "modify"}, {"uff", "softfirst"}, {"dreiding", "hardfirst"},
        {"mp2", "readwindow"}, {"ccsd(t)", "readwindow"}, {"qcisd", "rw"},
        {"am1", "input"}, {"pm3", "mopacexternal"}, {"pm6", "both"}, {"pm7", "cards"},
        {"pddg", "input"}, {"upm6", "mopacexternal"},
        {"uexternal", "readinput"},
    };
    const auto& schema = default_keyword_schema();
    for (const OptionPair& pair : pairs) {
        EXPECT_TRUE(schema.knows_option_exact(pair.keyword, pair.option))
            << pair.keyword << "=" << pair.option;
    }
    // Synonyms name one option.
    EXPECT_TRUE(schema.options_equivalent("mp2", "readwindow", "rw"));
    EXPECT_TRUE(schema.options_equivalent("pm6", "cards", "input"));
    EXPECT_TRUE(schema.options_equivalent("geom", "modconnect", "modconnectivity"));
    EXPECT_FALSE(schema.options_equivalent("pm6", "input", "both"));
}

ParsedKeywords parse_route(const std::string& line) {
    G16KeywordParser parser;
    EXPECT_TRUE(parser.load_config(""));
    parser.parse(line);
    return parser.get_parsed_keywords();
}

std::vector<int> expected_kinds(const std::string& route) {
    const gaussian::ControlSection control = GJFParser::parse_control_section({route});
    std::vector<int> out;
    for (const auto kind : GJFParser::expected_extra_input_order(control)) {
        out.push_back(static_cast<int>(kind));
    }
    return out;
}

// Routes written as Gaussian's documentation spells these options: no
// warnings, and the sections the options ask for.
TEST(ExtraInputVocabulary, RoutesParseWithoutWarningsAndAskForTheirSections) {
    struct Case {
        std::string route;
        std::vector<int> kinds;
    };
    const std::vector<Case> cases = {
        {"# opt=modredundant geom=modconnect", {1, 3}},
        {"# b3lyp/6-31g(d) opt geom=connectivity", {1}},
        {"# hf/6-31g(d) freq=readisotopes", {13}},
        {"# hf/sto-3g external=readinput", {14}},
        {"# amber=softfirst", {16}},
        {"# uff=(qeq,hardfirst) opt", {16}},
        {"# oniom(b3lyp/6-31g(d):amber=softonly)", {16}},
        {"# b3lyp/6-31g(d) admp(readvelocity)", {19, 19}},
        {"# hf/3-21g bomd=(readmwvelocity,maxpoints=50)", {19, 19}},
        {"# b3lyp/6-31g(d) scrf=(pcm,read)", {30}},
        {"# b3lyp/6-31g(d) scrf=(read,externaliteration)", {20}},
        {"# hf/6-31g(d) guess=input", {32}},
        {"# hf/6-31g(d) pop=(mk,readatradii)", {43}},
        {"# b3lyp/6-31g(d) nmr=(spinspin,readatoms)", {42}},
        {"# cas(6,6,stateaverage)/6-31g(d)", {38}},
        {"# b3lyp/gen pseudo=cards", {25, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const ParsedKeywords parsed = parse_route(c.route);
        for (const auto& warning : parsed.warnings) {
            ADD_FAILURE() << warning.code << ": " << warning.message;
        }
        EXPECT_EQ(expected_kinds(c.route), c.kinds);
    }
}

// Method options written inside the method specification: they resolve
// without warnings (the sections they imply are not read from the method
// text by the rules).
TEST(ExtraInputVocabulary, MethodOptionsParseWithoutWarnings) {
    for (const char* route : {"# mp2(readwindow)/6-31g(d)", "# ccsd(t,rw)/cc-pvdz",
                              "# pm6(input)", "# am1=mopacexternal", "# pm7(both) opt"}) {
        SCOPED_TRACE(route);
        const ParsedKeywords parsed = parse_route(route);
        for (const auto& warning : parsed.warnings) {
            ADD_FAILURE() << warning.code << ": " << warning.message;
        }
        EXPECT_FALSE(parsed.method.empty());
    }
}

}  // namespace
