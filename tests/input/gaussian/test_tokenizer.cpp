// Line tokenizer of Gaussian input: separators by mode, quotes and bracket
// depths, columns, lengths and line numbers, normalised texts, whole-line
// mode, the molecule-specification helper, and hostile lines (unbalanced
// quotes and brackets, NUL bytes, deep nesting, only separators).

#include "input/gaussian/tokenizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace g = tarn::input::gaussian;
using g::ContextToken;
using g::TokenizationContext;
using Strings = std::vector<std::string>;

Strings texts(const std::vector<ContextToken>& tokens) {
    Strings out;
    for (const ContextToken& token : tokens) out.push_back(token.text);
    return out;
}

std::vector<std::size_t> columns(const std::vector<ContextToken>& tokens) {
    std::vector<std::size_t> out;
    for (const ContextToken& token : tokens) out.push_back(token.column);
    return out;
}

struct SplitCase {
    const char* what;
    TokenizationContext mode;
    std::string text;
    Strings expected;
};

TEST(Tokenizer, SplitsAtTopLevelSeparatorsOfEachMode) {
    const SplitCase cases[] = {
        {"route line of three tokens", TokenizationContext::Route,
         "#p B3LYP/6-31G(d,p) opt=(calcfc,tight)", {"#p", "B3LYP/6-31G(d,p)", "opt=(calcfc,tight)"}},
        {"route commas separate", TokenizationContext::Route, "opt,freq , sp", {"opt", "freq", "sp"}},
        {"plain keeps commas", TokenizationContext::Plain, "opt,freq sp", {"opt,freq", "sp"}},
        {"molecule spec commas separate", TokenizationContext::MoleculeSpec, "C,0.0, 1.0 2.0",
         {"C", "0.0", "1.0", "2.0"}},
        {"tabs, CR and form feed are blanks", TokenizationContext::Plain, "a\tb\r\nc\fd\ve",
         {"a", "b", "c", "d", "e"}},
        {"blanks inside brackets stay", TokenizationContext::Route, "scrf=(pcm, solvent=water) x",
         {"scrf=(pcm, solvent=water)", "x"}},
        {"square and curly brackets", TokenizationContext::Route, "a[1, 2] b{3 ,4}",
         {"a[1, 2]", "b{3 ,4}"}},
        {"double quotes", TokenizationContext::Route, "title=\"a b, c\" next",
         {"title=\"a b, c\"", "next"}},
        {"single quotes", TokenizationContext::Plain, "'x y' z", {"'x y'", "z"}},
        {"other quote inside a quote is plain", TokenizationContext::Plain,
         "\"it's here\" after", {"\"it's here\"", "after"}},
        {"brackets inside quotes do not count", TokenizationContext::Plain, "'(' b", {"'('", "b"}},
        {"stray closer stays at top level", TokenizationContext::Route, "a) b] c}", {"a)", "b]", "c}"}},
        {"empty tokens dropped", TokenizationContext::Route, " ,, ,a,,b, ", {"a", "b"}},
        {"only separators", TokenizationContext::Route, " , \t,,", {}},
        {"empty text", TokenizationContext::Plain, "", {}},
        {"unbalanced open bracket runs to the end", TokenizationContext::Route, "opt=(a, b c  ",
         {"opt=(a, b c"}},
        {"unbalanced quote runs to the end", TokenizationContext::Route, "x 'a b, c",
         {"x", "'a b, c"}},
        {"nested parentheses", TokenizationContext::Route, "f((a, b), (c d)) g",
         {"f((a, b), (c d))", "g"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(texts(g::tokenize_with_context(c.text, c.mode, 0)), c.expected) << c.what;
    }
}

TEST(Tokenizer, TokensCarryColumnLengthLineAndNormalizedText) {
    const auto tokens = g::tokenize_with_context("  Opt=(CalcFC)  FREQ", TokenizationContext::Route, 4);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text, "Opt=(CalcFC)");
    EXPECT_EQ(tokens[0].normalized, "opt=(calcfc)");
    EXPECT_EQ(tokens[0].column, 3u);
    EXPECT_EQ(tokens[0].length, 12u);
    EXPECT_EQ(tokens[0].line, 5u);
    EXPECT_EQ(tokens[1].text, "FREQ");
    EXPECT_EQ(tokens[1].normalized, "freq");
    EXPECT_EQ(tokens[1].column, 17u);
    EXPECT_EQ(tokens[1].length, 4u);

    // Columns of a route continuation: each token's first character.
    EXPECT_EQ(columns(g::tokenize_with_context("a,bc d", TokenizationContext::Route, 0)),
              (std::vector<std::size_t>{1, 3, 6}));
}

TEST(Tokenizer, NormalizedTextByMode) {
    const auto plain = g::tokenize_with_context("AbC", TokenizationContext::Plain, 0);
    const auto spec = g::tokenize_with_context("AbC", TokenizationContext::MoleculeSpec, 0);
    const auto whole = g::tokenize_with_context("AbC", TokenizationContext::WholeLine, 0);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(spec.size(), 1u);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(plain[0].normalized, "abc");
    EXPECT_EQ(spec[0].normalized, "AbC");
    EXPECT_EQ(whole[0].normalized, "AbC");
}

TEST(Tokenizer, WholeLineModeYieldsTheTrimmedText) {
    const auto tokens = g::tokenize_with_context(" \t Title, with (commas) \r", TokenizationContext::WholeLine, 2);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].text, "Title, with (commas)");
    EXPECT_EQ(tokens[0].column, 4u);
    EXPECT_EQ(tokens[0].length, 20u);
    EXPECT_EQ(tokens[0].line, 3u);

    EXPECT_TRUE(g::tokenize_with_context(" \t\r\n", TokenizationContext::WholeLine, 0).empty());
    EXPECT_TRUE(g::tokenize_with_context("", TokenizationContext::WholeLine, 0).empty());
}

TEST(Tokenizer, MoleculeSpecLineHelperReturnsTexts) {
    EXPECT_EQ(g::tokenize_molecule_spec_line("  C-CT--0.5  0 1.0,2.0 3.0 H", 7),
              (Strings{"C-CT--0.5", "0", "1.0", "2.0", "3.0", "H"}));
    EXPECT_EQ(g::tokenize_molecule_spec_line("O(Fragment=2, Iso=18) 0 0 0", 0),
              (Strings{"O(Fragment=2, Iso=18)", "0", "0", "0"}));
    EXPECT_TRUE(g::tokenize_molecule_spec_line("   ", 0).empty());
}

TEST(Tokenizer, ContextNames) {
    EXPECT_STREQ(g::tokenization_context_name(TokenizationContext::Plain), "Plain");
    EXPECT_STREQ(g::tokenization_context_name(TokenizationContext::Route), "Route");
    EXPECT_STREQ(g::tokenization_context_name(TokenizationContext::MoleculeSpec), "MoleculeSpec");
    EXPECT_STREQ(g::tokenization_context_name(TokenizationContext::WholeLine), "WholeLine");
    EXPECT_STREQ(g::tokenization_context_name(static_cast<TokenizationContext>(9)), "unknown");
}

TEST(Tokenizer, NestingTrackerCountsEachBracketKindAndQuotes) {
    g::NestingTracker t;
    EXPECT_TRUE(t.top_level());
    for (char c : std::string("([{")) t.feed(c);
    EXPECT_EQ(t.paren_depth, 1u);
    EXPECT_EQ(t.square_depth, 1u);
    EXPECT_EQ(t.brace_depth, 1u);
    t.feed(')');  // closes the parenthesis even though [ and { are open
    EXPECT_EQ(t.paren_depth, 0u);
    EXPECT_FALSE(t.top_level());
    t.feed(']');
    t.feed('}');
    EXPECT_TRUE(t.top_level());
    t.feed(')');  // never below zero
    EXPECT_EQ(t.paren_depth, 0u);
    t.feed('"');
    t.feed('(');
    t.feed('\'');
    EXPECT_EQ(t.paren_depth, 0u);
    EXPECT_EQ(t.quote, '"');
    t.feed('"');
    EXPECT_TRUE(t.top_level());
}

TEST(Tokenizer, HostileLines) {
    // NUL bytes are ordinary characters.
    const std::string nul("a\0b c\0", 6);
    const auto nul_tokens = g::tokenize_with_context(nul, TokenizationContext::Route, 0);
    ASSERT_EQ(nul_tokens.size(), 2u);
    EXPECT_EQ(nul_tokens[0].text, std::string("a\0b", 3));
    EXPECT_EQ(nul_tokens[1].text, std::string("c\0", 2));

    // Deep nesting: one token, no recursion.
    const std::string deep = std::string(100000, '(') + "a b" + std::string(100000, ')') + " z";
    const auto deep_tokens = g::tokenize_with_context(deep, TokenizationContext::Route, 0);
    ASSERT_EQ(deep_tokens.size(), 2u);
    EXPECT_EQ(deep_tokens[0].length, 200003u);
    EXPECT_EQ(deep_tokens[1].text, "z");

    // Many separators and many tokens.
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "w,";
    EXPECT_EQ(g::tokenize_with_context(many, TokenizationContext::Route, 0).size(), 20000u);
    EXPECT_EQ(g::tokenize_with_context(many, TokenizationContext::Plain, 0).size(), 1u);

    // An unbalanced quote swallows the rest of the line.
    const auto quoted = g::tokenize_with_context("a \"b c, d", TokenizationContext::Route, 0);
    EXPECT_EQ(texts(quoted), (Strings{"a", "\"b c, d"}));
}

}  // namespace
