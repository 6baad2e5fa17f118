#include "input/gaussian/gjf_parser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

namespace gaussian = tarn::input::gaussian;
using gaussian::AtomInfo;
using gaussian::Bond;
using gaussian::ChargeSpinPair;
using gaussian::CoordinateType;
using gaussian::GJFData;
using gaussian::GJFParseException;
using gaussian::GJFParser;
using gaussian::ZMatrixVariable;

const std::string kDataDir = std::string(TARN_TEST_DATA_DIR) + "/gaussian/gjf/";

/// Runs `body` and returns the message of the GJFParseException it raises
/// ("" when it raises nothing).
template <typename Body>
std::string parse_error(Body body) {
    try {
        body();
    } catch (const GJFParseException& e) {
        return e.what();
    }
    return "";
}

std::string error_of(const std::string& text) {
    return parse_error([&] { GJFParser::parse_string_multi(text); });
}

constexpr const char* kWater =
    "%chk=water.chk\n"
    "#p b3lyp/6-31g(d) opt\n"
    "\n"
    "water\n"
    "\n"
    "0 1\n"
    "O 0.0 0.0 0.1173\n"
    "H 0.0 0.7572 -0.4692\n"
    "H 0.0 -0.7572 -0.4692\n"
    "\n";

// ---------------------------------------------------------------------------
// Blocks and job structure

TEST(GjfJobStructure, CartesianJobWithTitleAndAtoms) {
    const GJFData data = GJFParser::parse_string(kWater);
    EXPECT_EQ(data.control.chk, "water.chk");
    EXPECT_EQ(data.title, "water");
    EXPECT_EQ(data.geometry.charge, 0);
    EXPECT_EQ(data.geometry.multiplicity, 1);
    EXPECT_EQ(data.geometry.coordinate_type, CoordinateType::Cartesian);
    ASSERT_EQ(data.geometry.atoms.size(), 3u);
    EXPECT_EQ(data.geometry.atoms[1].info.symbol, "H");
    EXPECT_DOUBLE_EQ(data.geometry.atoms[1].y, 0.7572);
    EXPECT_DOUBLE_EQ(data.geometry.atoms[2].z, -0.4692);
    EXPECT_EQ(data.geometry.atoms[2].z_value.text, "-0.4692");
    EXPECT_FALSE(data.geometry.atoms[0].freeze_code.has_value());
    EXPECT_FALSE(data.geometry.atoms[0].layer.has_value());
    EXPECT_EQ(data.geometry.lines.size(), 3u);
    EXPECT_TRUE(data.extra_inputs.empty());
    EXPECT_FALSE(data.extra_overlays.has_value());
}

TEST(GjfJobStructure, LeadingBlankLinesAndLineEndsDoNotMatter) {
    const GJFData plain = GJFParser::parse_string(kWater);
    std::string crlf;
    for (char c : std::string(kWater)) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const std::vector<std::string> variants = {
        std::string("\n\n  \n\t\n") + kWater,
        crlf,
        std::string(kWater).substr(0, std::string(kWater).size() - 2),  // no final newlines
    };
    for (const std::string& text : variants) {
        const GJFData data = GJFParser::parse_string(text);
        EXPECT_EQ(data.title, plain.title);
        EXPECT_EQ(data.control.route_keywords, plain.control.route_keywords);
        ASSERT_EQ(data.geometry.atoms.size(), 3u);
        EXPECT_DOUBLE_EQ(data.geometry.atoms[2].z, -0.4692);
    }
}

TEST(GjfJobStructure, MultiLineTitleIsJoined) {
    const GJFData data =
        GJFParser::parse_string("# hf/sto-3g\n\nfirst line\n  second line  \n\n0 1\nHe 0 0 0\n");
    EXPECT_EQ(data.title, "first line\n  second line  ");
}

TEST(GjfJobStructure, StructuralErrors) {
    struct Case {
        const char* text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"\n   \n\t\n", "GJF Parse Error: No valid jobs found in input"},
        {"", "GJF Parse Error: No valid jobs found in input"},
        {"#p hf/sto-3g\n", "GJF Parse Error: Job 1: GJF Parse Error: Missing title section"},
        {"#p hf/sto-3g\n\n\n  \n", "GJF Parse Error: Job 1: GJF Parse Error: Missing title section"},
        {"#p hf/sto-3g\n\ntitle\n", "GJF Parse Error: Job 1: GJF Parse Error: Missing geometry section"},
        {"#p hf/sto-3g\n\ntitle\n\n0 1\n",
         "GJF Parse Error: Job 1: GJF Parse Error: Geometry section must have at least 2 lines"},
        {"#p hf/sto-3g\n\ntitle\n\nzero one\n",
         "GJF Parse Error: Job 1: GJF Parse Error: Geometry section must have at least 2 lines"},
        {"hf/sto-3g\n\ntitle\n\n0 1\nH 0 0 0\n",
         "GJF Parse Error: Job 1: GJF Parse Error: Invalid control line: hf/sto-3g"},
        {"#p hf/sto-3g\n\ntitle\n\n0 1 0\nH 0 0 0\n",
         "GJF Parse Error: Job 1: GJF Parse Error: Invalid charge/spin line: 0 1 0"},
        {"#p hf/sto-3g\n\ntitle\n\n0 1\nH 0 0 0\nH 0 0\n",
         "GJF Parse Error: Job 1: GJF Parse Error: Invalid coordinate line: H 0 0"},
        {"#p hf/sto-3g\n\ntitle\n\n0 1\nH 0 0 0\n  H 0 0 $x\n",
         "GJF Parse Error: Job 1: GJF Parse Error: Invalid coordinate values:   H 0 0 $x"},
        {"#p hf/sto-3g\n\ntitle\n\n0 1\nH 0 0 1e999\n",
         "GJF Parse Error: Job 1: GJF Parse Error: Invalid coordinate values: H 0 0 1e999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_of(c.text), c.message);
    }
    EXPECT_EQ(parse_error([] { GJFParser::parse_string("\n \n"); }),
              "GJF Parse Error: Empty file or invalid format");
}

TEST(GjfJobStructure, ExtraOverlaysBlockComesBeforeTheTitle) {
    const GJFData data = GJFParser::parse_string(
        "# hf/sto-3g extraoverlays\n\n1/18=1/1;\n2/9=1/2;\n\ntitle\n\n0 1\nHe 0 0 0\n");
    EXPECT_EQ(data.extra_overlays, "1/18=1/1;\n2/9=1/2;");
    EXPECT_EQ(data.title, "title");
    EXPECT_EQ(data.geometry.atoms.size(), 1u);
}

TEST(GjfJobStructure, ParseExceptionIsARuntimeError) {
    const GJFParseException e("Missing title section");
    const std::runtime_error& base = e;
    EXPECT_STREQ(base.what(), "GJF Parse Error: Missing title section");
}

TEST(GjfJobStructure, FileEntryPoints) {
    const std::string missing = kDataDir + "no_such_file.gjf";
    EXPECT_EQ(parse_error([&] { GJFParser::parse_file_multi(missing); }),
              "GJF Parse Error: Cannot open file: " + missing);
    EXPECT_EQ(parse_error([&] { GJFParser::parse_file(missing); }),
              "GJF Parse Error: Cannot open file: " + missing);
    const GJFData data = GJFParser::parse_file(kDataDir + "link1_three_jobs.com");
    EXPECT_EQ(data.title, "formaldehyde optimisation");
}

// ---------------------------------------------------------------------------
// Link1 jobs

TEST(GjfLink1, SplitKeepsEmptyChunksExceptTheLast) {
    EXPECT_EQ(GJFParser::split_by_link1("a\n--link1--\nb"),
              (std::vector<std::string>{"a\n", "b\n"}));
    EXPECT_EQ(GJFParser::split_by_link1("--Link1--\na\n  --LINK1--\t\r\n"),
              (std::vector<std::string>{"", "a\n"}));
    EXPECT_EQ(GJFParser::split_by_link1("a\n--link1--\n--link1--\n\n"),
              (std::vector<std::string>{"a\n", "", "\n"}));
    EXPECT_EQ(GJFParser::split_by_link1("x --link1-- y\n"),
              (std::vector<std::string>{"x --link1-- y\n"}));
    EXPECT_TRUE(GJFParser::split_by_link1("").empty());
}

TEST(GjfLink1, TitleContainingSeparatorTextIsNotSplit) {
    const std::string text = "# hf/sto-3g\n\nrun --link1-- later\n\n0 1\nHe 0 0 0\n";
    const std::vector<GJFData> jobs = GJFParser::parse_string_multi(text);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "run --link1-- later");
}

TEST(GjfLink1, FailingLaterJobCarriesThePrefixTwice) {
    const std::string second_without_molecule =
        std::string(kWater) + "--Link1--\n#p hf/sto-3g\n\nno molecule\n";
    EXPECT_EQ(error_of(second_without_molecule),
              "GJF Parse Error: Job 2: GJF Parse Error: Missing geometry section");
    // The empty chunk before a leading separator counts.
    EXPECT_EQ(error_of("--link1--\n" + second_without_molecule),
              "GJF Parse Error: Job 3: GJF Parse Error: Missing geometry section");
    // Empty chunks between separators are skipped but counted.
    const std::vector<GJFData> jobs =
        GJFParser::parse_string_multi(std::string(kWater) + "--link1--\n\n--link1--\n" + kWater);
    EXPECT_EQ(jobs.size(), 2u);
}

TEST(GjfLink1, ParseStringTakesTheFirstChunk) {
    EXPECT_EQ(GJFParser::parse_string(std::string(kWater) + "--link1--\ngarbage\n").title, "water");
    // A leading separator leaves an empty first chunk.
    EXPECT_EQ(parse_error([] { GJFParser::parse_string(std::string("--link1--\n") + kWater); }),
              "GJF Parse Error: Empty file or invalid format");
}

TEST(GjfLink1, ThreeJobFileWithCheckpointJob) {
    const std::vector<GJFData> jobs = GJFParser::parse_file_multi(kDataDir + "link1_three_jobs.com");
    ASSERT_EQ(jobs.size(), 3u);

    EXPECT_EQ(jobs[0].geometry.atoms.size(), 4u);
    EXPECT_EQ(jobs[0].connectivity(), nullptr);
    EXPECT_FALSE(GJFParser::is_geom_allchk(jobs[0].control));

    // geom=allcheck: neither title nor molecule is read.
    EXPECT_TRUE(GJFParser::is_geom_allchk(jobs[1].control));
    EXPECT_FALSE(GJFParser::is_geom_check(jobs[1].control));
    EXPECT_EQ(jobs[1].title, "");
    EXPECT_EQ(jobs[1].geometry.multiplicity, 0);
    EXPECT_TRUE(jobs[1].geometry.atoms.empty());
    EXPECT_TRUE(jobs[1].geometry.charge_spin_pairs().empty());

    EXPECT_EQ(jobs[2].geometry.charge, 1);
    EXPECT_EQ(jobs[2].geometry.multiplicity, 2);
    ASSERT_NE(jobs[2].connectivity(), nullptr);
    EXPECT_EQ(jobs[2].connectivity()->bonds,
              (std::vector<Bond>{{0, 1, 2.0}, {0, 2, 1.0}, {0, 3, 1.0}}));
}

// ---------------------------------------------------------------------------
// Checkpoint geometry

TEST(GjfGeomOptions, CheckReadsOnlyTheChargeLine) {
    const GJFData data = GJFParser::parse_string(
        "%oldchk=a.chk\n# hf/sto-3g geom=check guess=read\n\ntitle\n\n-1 2\nC 0 0 0\nnot an atom\n");
    EXPECT_TRUE(GJFParser::is_geom_check(data.control));
    EXPECT_EQ(data.title, "title");
    EXPECT_EQ(data.geometry.charge, -1);
    EXPECT_EQ(data.geometry.multiplicity, 2);
    EXPECT_TRUE(data.geometry.atoms.empty());
    EXPECT_TRUE(data.geometry.lines.empty());

    EXPECT_EQ(parse_error([] { GJFParser::parse_string("# geom=check\n\ntitle\n"); }),
              "GJF Parse Error: Missing charge/spin line for geom=check");
    EXPECT_EQ(parse_error([] { GJFParser::parse_string("# geom=check\n\ntitle\n\n0\n"); }),
              "GJF Parse Error: Invalid charge/spin line: 0");
}

TEST(GjfGeomOptions, SpellingsOfTheGeomOption) {
    struct Case {
        const char* route;
        bool check;
        bool allchk;
    };
    const std::vector<Case> cases = {
        {"# geom=check", true, false},
        {"# geom(check)", true, false},
        {"# Geom=Checkpoint", true, false},
        {"# geom=chk", true, false},
        {"# geom=allcheck", false, true},
        {"# geom(allchk,newdefinition)", false, true},
        {"# geom=(connectivity)", false, false},
        {"# opt=check", false, false},
        {"# hf/sto-3g", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const auto control = GJFParser::parse_control_section({c.route});
        EXPECT_EQ(GJFParser::is_geom_check(control), c.check);
        EXPECT_EQ(GJFParser::is_geom_allchk(control), c.allchk);
        EXPECT_EQ(GJFParser::has_geom_option(control, "  CHECK "), c.check);
    }
    EXPECT_FALSE(GJFParser::has_geom_option(gaussian::ControlSection{}, "check"));
}

// ---------------------------------------------------------------------------
// Control section

TEST(GjfControlSection, RouteTokensAndParsedRoute) {
    const auto control =
        GJFParser::parse_control_section({"#p B3LYP/6-31G(d,p) opt=(calcfc,tight)"});
    EXPECT_EQ(control.route_keywords,
              (std::vector<std::string>{"#p", "B3LYP/6-31G(d,p)", "opt=(calcfc,tight)"}));
    ASSERT_TRUE(control.parsed_route.has_value());
    EXPECT_EQ(control.parsed_route->print_level, "p");
    EXPECT_TRUE(control.parsed_route->has_keyword("opt"));
    EXPECT_EQ(control.parsed_route->get_keyword_variable("opt", "calcfc"), "TRUE");
}

TEST(GjfControlSection, RouteContinuesOnLaterLines) {
    const auto control = GJFParser::parse_control_section(
        {"%mem=2GB", "# opt freq", "  b3lyp/6-31g(d),", "scrf=(solvent=water)"});
    EXPECT_EQ(control.route_keywords,
              (std::vector<std::string>{"#", "opt", "freq", "b3lyp/6-31g(d)", "scrf=(solvent=water)"}));
    EXPECT_EQ(control.raw_lines.size(), 4u);
    EXPECT_EQ(control.raw_lines[2], "  b3lyp/6-31g(d),");
}

TEST(GjfControlSection, LinkZeroValues) {
    const auto control = GJFParser::parse_control_section({
        " %Chk = first.chk ",
        "%chk=second.chk",
        "%OldChk=old.chk",
        "%rwf=a.rwf",
        "%mem=4GB",
        "%cpu=0-7",
        "%nprocshared=8",
        "%kjob=l301",
        "%nosave",
        "%=empty key",
        "#p hf/sto-3g",
    });
    EXPECT_EQ(control.chk, "second.chk");
    EXPECT_EQ(control.oldchk, "old.chk");
    EXPECT_EQ(control.rwf, "a.rwf");
    EXPECT_EQ(control.mem, "4GB");
    EXPECT_EQ(control.cpu, "0-7");
    EXPECT_EQ(control.nproc, 8);
    EXPECT_EQ(control.other_link0,
              (std::vector<std::string>{"%kjob=l301", "%nosave", "%=empty key"}));
    EXPECT_EQ(control.raw_lines.front(), " %Chk = first.chk ");
}

TEST(GjfControlSection, ProcessorCounts) {
    struct Case {
        const char* line;
        std::optional<std::int32_t> nproc;
    };
    const std::vector<Case> cases = {
        {"%nproc=4", 4},         {"%nprocshared=8", 8}, {"%NProcShared= 12 ", 12},
        {"%nproc=16cores", 16},  {"%nproc=many", {}},   {"%nproc=", {}},
        {"%nproc=99999999999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto control = GJFParser::parse_control_section({c.line, "# hf"});
        EXPECT_EQ(control.nproc, c.nproc);
        EXPECT_TRUE(control.other_link0.empty());
    }
}

TEST(GjfControlSection, EmptyLineEndsTheRoute) {
    const auto control =
        GJFParser::parse_control_section({"# hf", "sto-3g", "", "%nproc=2", "# ignored", "%extra"});
    EXPECT_EQ(control.route_keywords, (std::vector<std::string>{"#", "hf", "sto-3g"}));
    EXPECT_EQ(control.nproc, 2);
    EXPECT_EQ(control.other_link0, (std::vector<std::string>{"%extra"}));
    EXPECT_EQ(parse_error([] { GJFParser::parse_control_section({"# hf", "", "title"}); }),
              "GJF Parse Error: Invalid control line: title");
}

TEST(GjfControlSection, NoRouteNoParsedRoute) {
    const auto control = GJFParser::parse_control_section({"%chk=a.chk"});
    EXPECT_TRUE(control.route_keywords.empty());
    EXPECT_FALSE(control.parsed_route.has_value());
    EXPECT_TRUE(GJFParser::expected_extra_input_order(control).empty());
}

TEST(GjfControlSection, KeywordParsingEntryPoints) {
    const auto joined = GJFParser::parse_keywords({"#p", "hf/sto-3g", "opt"}, "");
    const auto line = GJFParser::parse_keywords_from_line("#p hf/sto-3g opt", "");
    EXPECT_EQ(joined.keywords, line.keywords);
    EXPECT_EQ(joined.basis, line.basis);
    EXPECT_EQ(joined.print_level, "p");
}

// ---------------------------------------------------------------------------
// Charge and multiplicity

TEST(GjfChargeSpin, Lines) {
    struct Case {
        const char* line;
        std::vector<ChargeSpinPair> pairs;
    };
    const std::vector<Case> cases = {
        {"0 1", {{0, 1}}},
        {"  -1   2  ", {{-1, 2}}},
        {"0,1", {{0, 1}}},
        {"+1 2", {{1, 2}}},
        {"0 1 0 1 0 1", {{0, 1}, {0, 1}, {0, 1}}},
        {"0 2 1 1 -1 1", {{0, 2}, {1, 1}, {-1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(GJFParser::parse_charge_spin_line(c.line), c.pairs);
        EXPECT_TRUE(GJFParser::is_valid_geometry_first_line(c.line));
    }
    for (const char* bad : {"0 1 0", "0", "", "a b", "0 1.0", "2147483648 1", "0 1 x 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_error([&] { GJFParser::parse_charge_spin_line(bad); }),
                  std::string("GJF Parse Error: Invalid charge/spin line: ") + bad);
        EXPECT_FALSE(GJFParser::is_valid_geometry_first_line(bad));
    }
}

TEST(GjfChargeSpin, SeveralPairsInTheGeometry) {
    const GJFData data =
        GJFParser::parse_string("# hf\n\nt\n\n0 1 0 1 0 1\nHe 0 0 0\nHe 0 0 3\n");
    EXPECT_EQ(data.geometry.charge, 0);
    EXPECT_EQ(data.geometry.multiplicity, 1);
    EXPECT_EQ(data.geometry.additional_pairs, (std::vector<ChargeSpinPair>{{0, 1}, {0, 1}}));
    EXPECT_EQ(data.geometry.charge_spin_pairs().size(), 3u);
}

TEST(GjfChargeSpin, PairListAccessors) {
    gaussian::GeomSection geometry;
    EXPECT_TRUE(geometry.charge_spin_pairs().empty());
    geometry.set_charge_spin_pairs({{1, 2}, {0, 1}});
    EXPECT_EQ(geometry.charge, 1);
    EXPECT_EQ(geometry.multiplicity, 2);
    EXPECT_EQ(geometry.charge_spin_pairs(), (std::vector<ChargeSpinPair>{{1, 2}, {0, 1}}));
    geometry.set_charge_spin_pairs({});
    EXPECT_EQ(geometry.charge, 0);
    EXPECT_EQ(geometry.multiplicity, 0);
    EXPECT_TRUE(geometry.additional_pairs.empty());
    // A first pair with multiplicity 0 still lists when further pairs follow.
    geometry.set_charge_spin_pairs({{0, 0}, {0, 1}});
    EXPECT_EQ(geometry.charge_spin_pairs().size(), 2u);
}

// ---------------------------------------------------------------------------
// Cartesian geometry

gaussian::GeomSection geometry_of(std::vector<std::string> lines) {
    return GJFParser::parse_geometry_section(lines);
}

TEST(GjfCartesian, FreezeCodeAndLayer) {
    const auto geometry = geometry_of({"0 1", "C 0 1.0 2.0 3.0 H", "C -1 1 2 3", "O 1.0 2.0 3.0 L extra"});
    ASSERT_EQ(geometry.atoms.size(), 3u);
    const auto& frozen = geometry.atoms[0];
    EXPECT_EQ(frozen.freeze_code, 0);
    EXPECT_EQ(frozen.x, 1.0);
    EXPECT_EQ(frozen.y, 2.0);
    EXPECT_EQ(frozen.z, 3.0);
    EXPECT_EQ(frozen.layer, "H");
    EXPECT_EQ(geometry.atoms[1].freeze_code, -1);
    EXPECT_FALSE(geometry.atoms[1].layer.has_value());
    EXPECT_FALSE(geometry.atoms[2].freeze_code.has_value());
    EXPECT_EQ(geometry.atoms[2].layer, "L");
    EXPECT_EQ(geometry.atoms[2].x_value.text, "1.0");
    EXPECT_EQ(geometry.atoms[2].x_value.value, 1.0);
}

TEST(GjfCartesian, CommaSeparatedAndFortranLayouts) {
    const auto geometry = geometry_of({"0,1", "C,0.5,-1.25,2", "H , 1e-1 , 0 , 0"});
    ASSERT_EQ(geometry.atoms.size(), 2u);
    EXPECT_EQ(geometry.atoms[0].x, 0.5);
    EXPECT_EQ(geometry.atoms[0].y, -1.25);
    EXPECT_EQ(geometry.atoms[1].x, 0.1);
}

TEST(GjfCartesian, SymbolicCoordinatesWithVariables) {
    const GJFData data = GJFParser::parse_string(
        "# hf/sto-3g\n\nsymbolic\n\n0 1\nC 1.0 2.0 x1\nH 0.0 0.0 -x1\n\nx1=3.0\n\n");
    const auto& geometry = data.geometry;
    EXPECT_EQ(geometry.coordinate_type, CoordinateType::Cartesian);
    ASSERT_EQ(geometry.atoms.size(), 2u);
    EXPECT_EQ(geometry.atoms[0].z_value.text, "x1");
    EXPECT_FALSE(geometry.atoms[0].z_value.value.has_value());
    EXPECT_TRUE(geometry.atoms[0].z_value.is_symbolic());
    EXPECT_FALSE(geometry.atoms[0].x_value.is_symbolic());
    EXPECT_EQ(geometry.atoms[0].z, 0.0);
    EXPECT_EQ(geometry.atoms[1].z_value.text, "-x1");
    EXPECT_EQ(geometry.cartesian_variables, (std::vector<ZMatrixVariable>{{"x1", "3.0"}}));
    EXPECT_TRUE(data.extra_inputs.empty());
    EXPECT_EQ(geometry.lines, (std::vector<std::string>{"C 1.0 2.0 x1", "H 0.0 0.0 -x1", "",
                                                        "x1=3.0"}));
}

TEST(GjfCartesian, VariableBlockFollowsOnlySymbolicCoordinates) {
    // A numeric block keeps its next block for the extra input sections.
    const GJFData numeric =
        GJFParser::parse_string("# hf/sto-3g\n\nt\n\n0 1\nC 1.0 2.0 3.0\n\nx1=3.0\n");
    EXPECT_TRUE(numeric.geometry.cartesian_variables.empty());
    ASSERT_EQ(numeric.extra_inputs.size(), 1u);
    EXPECT_EQ(numeric.extra_input_text(0), "x1=3.0");

    // The block after the variables is not a variable block and stays.
    const GJFData symbolic = GJFParser::parse_string(
        "# hf/sto-3g\n\nt\n\n0 1\nC 1.0 2.0 zc\n\nzc=1.5\n\nzd=2.0\nnot a definition\n");
    EXPECT_EQ(symbolic.geometry.cartesian_variables, (std::vector<ZMatrixVariable>{{"zc", "1.5"}}));
    ASSERT_EQ(symbolic.extra_inputs.size(), 1u);
}

TEST(GjfCartesian, VariableLinesInsideTheAtoms) {
    const auto geometry = geometry_of({"0 1", "r = 1.5", "C 0 0 r", "", "s=2", "  ", "t =3"});
    ASSERT_EQ(geometry.atoms.size(), 1u);
    EXPECT_EQ(geometry.cartesian_variables,
              (std::vector<ZMatrixVariable>{{"r", "1.5"}, {"s", "2"}, {"t", "3"}}));
}

TEST(GjfCartesian, LineErrors) {
    struct Case {
        std::vector<std::string> lines;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"0 1"}, "GJF Parse Error: Geometry section must have at least 2 lines"},
        {{"0 1", "C 0 0 0", "C 0 0"}, "GJF Parse Error: Invalid coordinate line: C 0 0"},
        {{"0 1", "C 0 0 0", "1x=2"}, "GJF Parse Error: Invalid coordinate line: 1x=2"},
        {{"0 1", "C 0 0 0", "", "x1"},
         "GJF Parse Error: Invalid Cartesian coordinate variable line: x1"},
        {{"0 1", "C 0 0 0", "", "x1 = "},
         "GJF Parse Error: Invalid Cartesian coordinate variable line: x1 = "},
        {{"0 1", "C 0 0 0", "", "C 1 1 1"},
         "GJF Parse Error: Invalid Cartesian coordinate variable line: C 1 1 1"},
        {{"0 1", "C 0 0 a;b"}, "GJF Parse Error: Invalid coordinate values: C 0 0 a;b"},
        {{"0 1", "C 0 0 1e-400"}, "GJF Parse Error: Invalid coordinate values: C 0 0 1e-400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(parse_error([&] { GJFParser::parse_geometry_section(c.lines); }), c.message);
    }
}

// ---------------------------------------------------------------------------
// Z-matrix geometry

TEST(GjfZMatrix, VariablesWithAndWithoutHeader) {
    for (const char* header : {"Variables:\n", ""}) {
        SCOPED_TRACE(header);
        const GJFData data = GJFParser::parse_string(std::string("# hf/sto-3g\n\nch\n\n0 2\nC\nH 1 R1\n\n") +
                                                     header + "R1 1.09\n");
        const auto& geometry = data.geometry;
        EXPECT_EQ(geometry.coordinate_type, CoordinateType::ZMatrix);
        ASSERT_EQ(geometry.zmatrix.size(), 2u);
        EXPECT_EQ(geometry.zmatrix[0].info.symbol, "C");
        EXPECT_EQ(geometry.zmatrix[0].bond_atom, 0);
        EXPECT_FALSE(geometry.zmatrix[0].bond_length.has_value());
        EXPECT_EQ(geometry.zmatrix[1].bond_atom, 1);
        EXPECT_EQ(geometry.zmatrix[1].bond_length, "R1");
        EXPECT_EQ(geometry.variables, (std::vector<ZMatrixVariable>{{"R1", "1.09"}}));
        EXPECT_TRUE(geometry.atoms.empty());
        EXPECT_TRUE(data.extra_inputs.empty());
    }
}

TEST(GjfZMatrix, FullEntriesVariablesAndConstants) {
    const GJFData data = GJFParser::parse_string(
        "# hf/sto-3g\n\nhydrogen peroxide\n\n0 1\n"
        "O\nO 1 R_OO\nH 1 R1 2 A1\nH 2 R1 1 A1 3 D1\n\n"
        "Variables:\nR1 = 0.96\nD1 120.0 ; torsion\n\nConstants:\nR_OO=1.47\nA1 105.0\n\n"
        "extra block\n");
    const auto& geometry = data.geometry;
    ASSERT_EQ(geometry.zmatrix.size(), 4u);
    const auto& last = geometry.zmatrix[3];
    EXPECT_EQ(last.bond_atom, 2);
    EXPECT_EQ(last.bond_length, "R1");
    EXPECT_EQ(last.angle_atom, 1);
    EXPECT_EQ(last.angle, "A1");
    EXPECT_EQ(last.dihedral_atom, 3);
    EXPECT_EQ(last.dihedral, "D1");
    EXPECT_EQ(geometry.variables,
              (std::vector<ZMatrixVariable>{{"R1", "0.96"}, {"D1", "120.0 ; torsion"}}));
    EXPECT_EQ(geometry.constants,
              (std::vector<ZMatrixVariable>{{"R_OO", "1.47"}, {"A1", "105.0"}}));
    ASSERT_EQ(data.extra_inputs.size(), 1u);
    EXPECT_EQ(data.extra_input_text(0), "extra block");
}

TEST(GjfZMatrix, VariableNamesWithoutDigitEndTheMolecule) {
    // RCC has neither digit nor underscore after its first letter, so the
    // block is not taken as variables; the Z-matrix keeps the name as text.
    const GJFData data =
        GJFParser::parse_string("# hf/sto-3g\n\nc2\n\n0 1\nC\nC 1 RCC\n\nRCC 1.54\n");
    EXPECT_TRUE(data.geometry.variables.empty());
    EXPECT_EQ(data.geometry.zmatrix[1].bond_length, "RCC");
    ASSERT_EQ(data.extra_inputs.size(), 1u);
    EXPECT_EQ(data.extra_input_text(0), "RCC 1.54");
}

TEST(GjfZMatrix, Errors) {
    EXPECT_EQ(parse_error([] { GJFParser::parse_geometry_section({"0 1", "C", "", "R1"}); }),
              "GJF Parse Error: Invalid Z-matrix variable line: R1");
    EXPECT_EQ(parse_error([] { GJFParser::parse_geometry_section({"0 1", "C", "", " = 1.0"}); }),
              "GJF Parse Error: Invalid Z-matrix variable line:  = 1.0");
    EXPECT_EQ(parse_error([] { GJFParser::parse_geometry_section({"0 1", "Variables:", "C"}); }),
              "GJF Parse Error: Invalid Z-matrix variable line: C");
}

TEST(GjfZMatrix, AtomTokenTest) {
    struct Case {
        std::vector<std::string> tokens;
        bool zmatrix;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{"C"}, true},
        {{"H", "1", "R1"}, true},
        {{"H", "1", "r", "2", "109.5"}, true},
        // All-numeric values after a reference read as a freeze code and
        // three Cartesian coordinates.
        {{"H", "1", "1.09", "2", "109.5"}, false},
        {{"H", "1", "r", "2", "a", "3", "d"}, true},
        {{"H", "C1", "1.09"}, false},              // reference by label
        {{"H", "1", "r", "2"}, false},             // even count
        {{"H", "1", "r", "2", "a", "3", "d", "0"}, false},  // more than 7 tokens
        {{"C", "0.0", "0.0", "0.0"}, false},       // Cartesian
        {{"C", "0", "0.0", "0.0", "0.0"}, false},  // Cartesian with freeze code
        {{"C", "1", "1.5", "2", "x"}, true},
        {{"C", "1.0", "2.0", "x1"}, false},        // symbolic Cartesian
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.tokens));
        EXPECT_EQ(GJFParser::looks_like_zmatrix_atom_tokens(c.tokens), c.zmatrix);
    }
}

// ---------------------------------------------------------------------------
// Atom labels

TEST(GjfAtomLabels, TypeChargeAndProperties) {
    struct Case {
        const char* label;
        const char* symbol;
        std::optional<std::string> type;
        std::optional<double> charge;
        std::map<std::string, std::string> properties;
    };
    const std::vector<Case> cases = {
        {"C", "C", {}, {}, {}},
        {" Cl ", "Cl", {}, {}, {}},
        {"C-CT-0.12", "C", "CT", 0.12, {}},
        {"C-CT--0.5", "C", "CT", -0.5, {}},
        {"O-OH--0.5988", "O", "OH", -0.5988, {}},
        {"H-HC", "H", "HC", {}, {}},
        {"H-", "H", {}, {}, {}},
        {"N--1.0", "N", {}, -1.0, {}},
        {"Na-1", "Na", {}, 1.0, {}},
        {"O(Fragment=2)", "O", {}, {}, {{"Fragment", "2"}}},
        {"C-CA-0.1(PDBName=CA,ResName=ALA,ResNum=1)", "C", "CA", 0.1,
         {{"PDBName", "CA"}, {"ResName", "ALA"}, {"ResNum", "1"}}},
        {"O(Iso=18, Spin = 3, flag, Iso=17)", "O", {}, {}, {{"Iso", "17"}, {"Spin", "3"}}},
        {"O(Fragment=2", "O(Fragment=2", {}, {}, {}},
        {"C-C3-1e999", "C", "C3-1e999", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const AtomInfo info = GJFParser::parse_atom_info(c.label);
        EXPECT_EQ(info.symbol, c.symbol);
        EXPECT_EQ(info.mm_type, c.type);
        EXPECT_EQ(info.partial_charge, c.charge);
        EXPECT_EQ(info.properties, c.properties);
    }
}

// ---------------------------------------------------------------------------
// Text and line tests

TEST(GjfLineTests, NumbersAndIntegers) {
    for (const char* s : {"1", "-2.5", "1e3", " 4", "+.5", "1D0x"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(GJFParser::is_number(s), std::string(s) != "1D0x");
    }
    EXPECT_FALSE(GJFParser::is_number(""));
    EXPECT_FALSE(GJFParser::is_number("1 "));
    EXPECT_FALSE(GJFParser::is_number("x"));

    for (const char* s : {"0", "-7", "+3", "2147483647", "-2147483648"}) {
        EXPECT_TRUE(GJFParser::is_integer(s)) << s;
    }
    for (const char* s : {"", "1.0", "2147483648", "-2147483649", "1 ", "x1", "99999999999999999999"}) {
        EXPECT_FALSE(GJFParser::is_integer(s)) << s;
    }
}

TEST(GjfLineTests, TrimAndSplit) {
    EXPECT_EQ(GJFParser::trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(GJFParser::split_string("a,,b,", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(GJFParser::split_string(",a", ','), (std::vector<std::string>{"", "a"}));
    EXPECT_TRUE(GJFParser::split_string("", ',').empty());
    EXPECT_TRUE(GJFParser::is_valid_control_line("  %mem=1GB"));
    EXPECT_TRUE(GJFParser::is_valid_control_line("#"));
    EXPECT_FALSE(GJFParser::is_valid_control_line("   "));
    EXPECT_FALSE(GJFParser::is_valid_control_line("! comment"));
}

TEST(GjfLineTests, CoordinateNamesAndExpressions) {
    EXPECT_TRUE(GJFParser::looks_like_coordinate_variable_name(" x1 "));
    EXPECT_TRUE(GJFParser::looks_like_coordinate_variable_name("_a"));
    EXPECT_FALSE(GJFParser::looks_like_coordinate_variable_name("1x"));
    EXPECT_FALSE(GJFParser::looks_like_coordinate_variable_name("a-b"));

    EXPECT_TRUE(GJFParser::looks_like_zmatrix_variable_name("R1"));
    EXPECT_TRUE(GJFParser::looks_like_zmatrix_variable_name("A_CC"));
    EXPECT_FALSE(GJFParser::looks_like_zmatrix_variable_name("R"));
    EXPECT_FALSE(GJFParser::looks_like_zmatrix_variable_name("RCC"));
    EXPECT_FALSE(GJFParser::looks_like_zmatrix_variable_name("1R"));

    EXPECT_TRUE(GJFParser::looks_like_cartesian_variable_line(" x = 1.0"));
    EXPECT_FALSE(GJFParser::looks_like_cartesian_variable_line("x ="));
    EXPECT_FALSE(GJFParser::looks_like_cartesian_variable_line("x 1.0"));

    for (const char* s : {"1.5", "-x1", "+y", "2*a", "(r+1)/2", "a[1]"}) {
        EXPECT_TRUE(GJFParser::looks_like_coordinate_expression(s)) << s;
    }
    for (const char* s : {"", "1+2", "a;b", "$x", "--"}) {
        EXPECT_FALSE(GJFParser::looks_like_coordinate_expression(s)) << s;
    }
    EXPECT_TRUE(GJFParser::looks_like_coordinate_symbol_token("x1"));
    EXPECT_FALSE(GJFParser::looks_like_coordinate_symbol_token("1.5"));

    const auto number = GJFParser::parse_coordinate_value_token(" 2.5 ");
    EXPECT_EQ(number.text, "2.5");
    EXPECT_EQ(number.value, 2.5);
    EXPECT_EQ(parse_error([] { GJFParser::parse_coordinate_value_token("a;b"); }),
              "GJF Parse Error: Invalid coordinate value: a;b");

    EXPECT_EQ(GJFParser::parse_name_value_definition_line(" a = 1 "), (ZMatrixVariable{"a", "1"}));
    EXPECT_EQ(GJFParser::parse_name_value_definition_line("b 2, 3"), (ZMatrixVariable{"b", "2 3"}));
    EXPECT_EQ(GJFParser::parse_name_value_definition_line("  "), (ZMatrixVariable{}));
}

// ---------------------------------------------------------------------------
// Files written by other programs

TEST(GjfWrittenFiles, OpenBabelWithBondsAndKeywords) {
    const std::vector<GJFData> jobs = GJFParser::parse_file_multi(kDataDir + "phenol_obabel_bonds.gjf");
    ASSERT_EQ(jobs.size(), 1u);
    const GJFData& data = jobs[0];
    EXPECT_EQ(data.control.chk, "phenol.chk");
    EXPECT_EQ(data.title, " phenol from SMILES");
    ASSERT_EQ(data.geometry.atoms.size(), 13u);
    EXPECT_EQ(data.geometry.atoms[6].info.symbol, "O");
    ASSERT_NE(data.connectivity(), nullptr);
    const auto& bonds = data.connectivity()->bonds;
    ASSERT_EQ(bonds.size(), 13u);
    // Kekulé ring: 1-2 single, 1-6 double; the hydroxyl O (7) carries its H (13).
    EXPECT_EQ(bonds[0], (Bond{0, 1, 1.0}));
    EXPECT_EQ(bonds[1], (Bond{0, 5, 2.0}));
    EXPECT_EQ(data.connectivity()->get_bond_order(6, 12), 1.0);
    EXPECT_EQ(data.connectivity()->get_connected_atoms(5), (std::vector<std::uint64_t>{0, 4, 6}));
}

TEST(GjfWrittenFiles, OpenBabelWithoutKeywordsHasNoControlLine) {
    EXPECT_EQ(parse_error([] { GJFParser::parse_file_multi(kDataDir + "ethanol_obabel_default.gjf"); }),
              "GJF Parse Error: Job 1: GJF Parse Error: Invalid control line: !Put Keywords Here, "
              "check Charge and Multiplicity.");
}

TEST(GjfWrittenFiles, CounterpoiseFragmentsWithCrlfLines) {
    const GJFData data = GJFParser::parse_file(kDataDir + "water_dimer_fragments_crlf.gjf");
    EXPECT_EQ(data.control.nproc, 4);
    EXPECT_EQ(data.control.mem, "2GB");
    EXPECT_EQ(data.title, "Title Card Required");
    EXPECT_EQ(data.geometry.charge_spin_pairs().size(), 3u);
    ASSERT_EQ(data.geometry.atoms.size(), 6u);
    EXPECT_EQ(data.geometry.atoms[3].info.symbol, "O");
    EXPECT_EQ(data.geometry.atoms[3].info.properties.at("Fragment"), "2");
    EXPECT_DOUBLE_EQ(data.geometry.atoms[5].z, 0.758561);
    ASSERT_NE(data.connectivity(), nullptr);
    EXPECT_EQ(data.connectivity()->bonds,
              (std::vector<Bond>{{0, 1, 1.0}, {0, 2, 1.0}, {3, 4, 1.0}, {3, 5, 1.0}}));
    EXPECT_EQ(data.extra_inputs.size(), 1u);
}

TEST(GjfWrittenFiles, OniomWithTypesChargesAndMmParameters) {
    const GJFData data = GJFParser::parse_file(kDataDir + "methanol_oniom.gjf");
    ASSERT_EQ(data.geometry.atoms.size(), 6u);
    const auto& carbon = data.geometry.atoms[0];
    EXPECT_EQ(carbon.info.symbol, "C");
    EXPECT_EQ(carbon.info.mm_type, "CT");
    EXPECT_EQ(carbon.info.partial_charge, -0.1156);
    EXPECT_EQ(carbon.freeze_code, 0);
    EXPECT_EQ(carbon.layer, "L");
    EXPECT_EQ(data.geometry.atoms[1].freeze_code, -1);
    EXPECT_EQ(data.geometry.atoms[4].layer, "H");
    EXPECT_EQ(data.geometry.atoms[5].info.partial_charge, 0.4083);
    EXPECT_EQ(GJFParser::expected_extra_input_order(data),
              (std::vector<gaussian::ExtraInputSectionKind>{
                  gaussian::ExtraInputSectionKind::Connectivity,
                  gaussian::ExtraInputSectionKind::MolecularMechanicsParameters}));
    ASSERT_EQ(data.extra_inputs.size(), 2u);
    EXPECT_EQ(data.connectivity()->bonds.size(), 5u);
    EXPECT_EQ(data.extra_input_text(1), "HrmStr1 CT H1 340.0 1.090\nHrmStr1 CT OH 320.0 1.410");
}

// ---------------------------------------------------------------------------
// Hostile input

TEST(GjfHostileInput, LargeIndicesAndLongLabelsStayCheap) {
    // An index far beyond the atoms is rejected by comparison; nothing is
    // sized by it.
    const std::string huge_index =
        "# geom=connectivity\n\nt\n\n0 1\nHe 0 0 0\n\n1 2000000000 1.0\n";
    EXPECT_EQ(error_of(huge_index),
              "GJF Parse Error: Job 1: GJF Parse Error: Connectivity specifications references "
              "atom index outside the geometry atom count");

    // Every dash is tried as the start of a charge; the first that leaves
    // a number ("-1") wins.
    const std::string dashes(200000, '-');
    const AtomInfo info = GJFParser::parse_atom_info("C" + dashes + "1");
    EXPECT_EQ(info.symbol, "C");
    EXPECT_EQ(info.partial_charge, -1.0);
    EXPECT_EQ(info.mm_type.value_or("").size(), 199997u);

    // An unclosed bracket keeps the rest of the line in one token: a
    // one-token line is a Z-matrix atom.
    const std::string parens(100000, '(');
    const GJFData open = GJFParser::parse_string("# hf\n\nt\n\n0 1\n" + parens + " 0 0 0\n");
    EXPECT_EQ(open.geometry.coordinate_type, CoordinateType::ZMatrix);
    EXPECT_EQ(open.geometry.zmatrix.size(), 1u);
}

TEST(GjfHostileInput, MutatedInputsFailOnlyWithTheParseException) {
    const std::vector<std::string> seeds = {
        kWater,
        "# opt=qst3 geom=connectivity pop=nboread guess=(cards,lowsymm) output=pickett\n\nt\n\n"
        "0 2\nC 0 0 0\nH 0 0 1\n\n1 2 1.0\n\np\n\n0 1\nC 0 0 0\n\n$nbo $end\n1-2\n",
        "# hf\n\nz\n\n0 1\nO\nH 1 R1\nH 1 R1 2 A1\n\nR1=0.96\nA1=104.5\n",
        "# hf\n\ns\n\n0 1\nC 0 0 z1\n\nz1=1.0\n--link1--\n# geom=allcheck\n\n",
    };
    const std::string alphabet = " \n\r\t#%=-,()01234567890.xRCH$/:;'\"[]{}";
    std::mt19937 rng(12345);
    int parsed = 0;
    for (int round = 0; round < 500; ++round) {
        std::string text = seeds[static_cast<std::size_t>(round) % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
                case 0: text[at] = c; break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                default: text.erase(at, 1); break;
            }
        }
        try {
            parsed += static_cast<int>(GJFParser::parse_string_multi(text).size() > 0);
        } catch (const GJFParseException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("GJF Parse Error: ", 0), 0u);
        }
    }
    EXPECT_GT(parsed, 0);
}

}  // namespace
