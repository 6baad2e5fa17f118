/*
 * Tests the byte-level text helpers: trimming, whitespace collapsing and splitting, C-locale case
 * mapping, prefix matching and ASCII case-insensitive matching, strict int and double parsing,
 * separator-line detection and line splitting. Each test walks a table of inputs and expected
 * results and prints the input on failure. The tables fix the boundary rules: which bytes count as
 * blanks for trimming and which for splitting, that non-ASCII bytes are left alone, and how
 * partial or out-of-range numbers are rejected. They also fix what the out parameter holds
 * afterwards and how a trailing line feed is treated.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace text = tarn::core::text;
using Strings = std::vector<std::string>;

struct TrimCase {
    std::string input;
    std::string expected;
};

// Trimming removes only four bytes, so \v and \f survive. In " \vx\v " the outer spaces go, and
// the \v stops the scan on each side.
TEST(Trim, RemovesOnlySpaceTabLineFeedAndCarriageReturn) {
    const TrimCase cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n", ""},
        {"  abc  ", "abc"},
        {"\tabc\r\n", "abc"},
        {"a b", "a b"},
        {"\v\v\v", "\v\v\v"},            // vertical tab is not a trim blank
        {"\fx\f", "\fx\f"},              // nor is form feed
        {" \vx\v ", "\vx\v"},
        {"\xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},  // UTF-8 bytes are untouched
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::trim(c.input), c.expected) << "input '" << c.input << "'";
        // trim and trim_view must agree on every case.
        EXPECT_EQ(text::trim_view(c.input), c.expected);
    }
}

TEST(Trim, ViewPointsInsideTheInput) {
    const std::string input = "  abc ";
    const std::string_view view = text::trim_view(input);
    // The view is not a copy. Its data points two bytes into input, past the leading spaces, so it
    // is valid only while input lives.
    EXPECT_EQ(view.data(), input.data() + 2);
    EXPECT_EQ(view.size(), 3u);
}

// Unlike trim, collapsing treats \v and \f as blanks. Inner runs become one space and the ends are
// dropped, so all-blank input gives an empty string.
TEST(CollapseWhitespace, JoinsSplitBlankTokensWithSingleSpaces) {
    const TrimCase cases[] = {
        {"", ""},
        {" \t\v\f\r\n", ""},
        {"  a   b\tc\n", "a b c"},
        {"a\vb\fc", "a b c"},
        {"single", "single"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::collapse_whitespace(c.input), c.expected);
    }
}

TEST(CaseCopies, MapEveryCharacterThroughTheCLocale) {
    // Only ASCII letters change; digits, '-' and '_' pass through.
    EXPECT_EQ(text::to_lower_copy("AbC-12_Z"), "abc-12_z");
    EXPECT_EQ(text::to_upper_copy("AbC-12_z"), "ABC-12_Z");
    EXPECT_EQ(text::to_lower_copy(""), "");
    // Bytes above 127 are not letters in the C locale.
    EXPECT_EQ(text::to_upper_copy("\xC3\xA9"), "\xC3\xA9");
}

struct PrefixCase {
    std::string text;
    std::string prefix;
    bool expected;
};

// An empty prefix matches any text, empty included. The comparison is case-sensitive, and a
// leading space in the text is not skipped.
TEST(StartsWith, PlainByteComparison) {
    const PrefixCase cases[] = {
        {"abc", "", true}, {"", "", true},     {"abc", "ab", true}, {"abc", "abc", true},
        {"ab", "abc", false}, {"abc", "AB", false}, {" abc", "ab", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::starts_with(c.text, c.prefix), c.expected)
            << "'" << c.text << "' / '" << c.prefix << "'";
    }
}

TEST(StartsWithTrimmed, TrimsTheTextFirst) {
    const PrefixCase cases[] = {
        {"  @<TRIPOS>ATOM", "@<TRIPOS>", true},
        {"\t$$$$\r", "$$$$", true},
        {"\v$$$$", "$$$$", false},
        {"   ", "", true},
        {"   ", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::starts_with_trimmed(c.text, c.prefix), c.expected) << "'" << c.text << "'";
    }
}

struct CaseInsensitiveCase {
    std::string a;
    std::string b;
    bool expected;
};

// Only A-Z and a-z fold. '@' and '`' sit one below 'A' and 'a', and '[' and '{' one above 'Z' and
// 'z'. Each pair differs by 32 like a letter pair, yet the two are unequal. Bytes above 127
// compare exactly.
TEST(EqualsAsciiCaseInsensitive, FoldsOnlyAsciiLetters) {
    const CaseInsensitiveCase cases[] = {
        {"", "", true},
        {"Tripos", "tRIPOS", true},
        {"abc", "abcd", false},
        {"a-b_1", "A-B_1", true},
        {"@", "`", false},                       // neighbours of the letter ranges
        {"[", "{", false},
        {"\xC3\xA9", "\xC3\xA9", true},          // a non-ASCII byte equals itself
        {"\xC3\xA9", "\xC3\x89", false},         // and nothing else (no Latin-1 folding)
        {"\xE9", "\xC9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::equals_ascii_case_insensitive(c.a, c.b), c.expected)
            << "'" << c.a << "' / '" << c.b << "'";
    }
}

// Text shorter than the prefix fails; the empty prefix matches anything.
TEST(StartsWithAsciiCaseInsensitive, ComparesThePrefixLength) {
    const PrefixCase cases[] = {
        {"@<tripos>molecule", "@<TRIPOS>", true},
        {"@<TRI", "@<TRIPOS>", false},
        {"anything", "", true},
        {"", "", true},
        {"Xabc", "y", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::starts_with_ascii_case_insensitive(c.text, c.prefix), c.expected)
            << "'" << c.text << "' / '" << c.prefix << "'";
    }
}

struct FindCase {
    std::string text;
    std::string needle;
    std::size_t start;
    std::size_t expected;
};

TEST(FindAsciiCaseInsensitive, FindsFirstMatchAtOrAfterStart) {
    // npos means no match. For an empty needle the result is start itself as long as start is at
    // most the text length, so "abc" from 3 gives 3 and from 4 gives npos.
    constexpr auto npos = std::string_view::npos;
    const FindCase cases[] = {
        {"abcABC", "bc", 0, 1},
        {"abcABC", "BC", 2, 4},
        {"abcABC", "bc", 5, npos},
        {"abc", "abcd", 0, npos},
        {"abcdef", "def", 4, npos},   // needle longer than what is left after start
        {"abc", "", 0, 0},
        {"abc", "", 2, 2},
        {"abc", "", 3, 3},            // empty needle at the end gives the length
        {"abc", "", 4, npos},         // start beyond the end
        {"abc", "a", 4, npos},
        {"", "", 0, 0},
        {"", "x", 0, npos},
        {"xx@<tripos>MOLECULE", "@<TRIPOS>molecule", 0, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::find_ascii_case_insensitive(c.text, c.needle, c.start), c.expected)
            << "'" << c.text << "' / '" << c.needle << "' from " << c.start;
    }
}

TEST(ContainsAsciiCaseInsensitive, SearchesFromTheStart) {
    // This is a search from position 0, so the empty needle is found in non-empty text and any
    // needle fails in empty text.
    EXPECT_TRUE(text::contains_ascii_case_insensitive("x @<Tripos>Molecule", "@<TRIPOS>MOLECULE"));
    EXPECT_TRUE(text::contains_ascii_case_insensitive("abc", ""));
    EXPECT_FALSE(text::contains_ascii_case_insensitive("abc", "abd"));
    EXPECT_FALSE(text::contains_ascii_case_insensitive("", "a"));
}

struct IntCase {
    std::string input;
    bool ok;
    int value;
};

// Trim blanks around the digits are allowed. Inner blanks, a decimal point, an exponent, a hex
// prefix or a lone sign are not, and values outside int fail rather than wrap: 2147483648 is one
// past the maximum.
TEST(TryParseInt, AcceptsOnlyWholeBase10IntegersIn32Bits) {
    const IntCase cases[] = {
        {"42", true, 42},
        {"  -7\t", true, -7},
        {"+3", true, 3},
        {"0", true, 0},
        {"007", true, 7},
        {"\r\n12\r\n", true, 12},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"4.0", false, 0},
        {"1e3", false, 0},
        {"12abc", false, 0},
        {"0x10", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"1 2", false, 0},
        {"*****", false, 0},
    };
    for (const auto& c : cases) {
        // -12345 is a sentinel that no case parses to, so a failing call that wrote to out would
        // be caught below.
        int out = -12345;
        EXPECT_EQ(text::try_parse_int(c.input, out), c.ok) << "'" << c.input << "'";
        if (c.ok) {
            EXPECT_EQ(out, c.value) << "'" << c.input << "'";
        } else {
            EXPECT_EQ(out, -12345) << "'" << c.input << "' must leave out unchanged";
        }
        // parse_int_opt must agree with try_parse_int on success and on value for every case.
        const auto opt = text::parse_int_opt(c.input);
        EXPECT_EQ(opt.has_value(), c.ok);
        if (opt) {
            EXPECT_EQ(*opt, c.value);
        }
    }
}

struct DoubleCase {
    std::string input;
    bool ok;
    double value;
};

// D and d are accepted as exponent letters, so 1.0D+02 reads as 100. Hexadecimal floats are
// accepted as well: 0x1p4 is 1 times 2 to the 4th, which is 16. Trailing text, a second number or
// a comma decimal fails, and so does a result outside double's range in either direction.
TEST(TryParseDouble, AcceptsWholeNumbersWithFortranExponents) {
    const DoubleCase cases[] = {
        {"1.25", true, 1.25},
        {"-3e2", true, -300.0},
        {"2.5d1", true, 25.0},
        {"1.0D+02", true, 100.0},
        {"1.5D-03", true, 0.0015},
        {" 7 ", true, 7.0},
        {"\t-0.5\r", true, -0.5},
        {".5", true, 0.5},
        {"+4.", true, 4.0},
        {"0x1p4", true, 16.0},
        {"1.2.3", false, 0.0},
        {"1,5", false, 0.0},
        {"abc", false, 0.0},
        {"", false, 0.0},
        {"  ", false, 0.0},
        {"1.0 2.0", false, 0.0},
        {"12abc", false, 0.0},
        {"1e999", false, 0.0},    // overflow is a range error
        {"1e-999", false, 0.0},   // and so is underflow
    };
    for (const auto& c : cases) {
        // out is checked only on success in this table; what it holds after a failure is tested
        // separately.
        double out = -1.0;
        EXPECT_EQ(text::try_parse_double(c.input, out), c.ok) << "'" << c.input << "'";
        if (c.ok) {
            EXPECT_DOUBLE_EQ(out, c.value) << "'" << c.input << "'";
        }
        const auto opt = text::parse_double_opt(c.input);
        EXPECT_EQ(opt.has_value(), c.ok);
        if (opt) {
            EXPECT_DOUBLE_EQ(*opt, c.value);
        }
    }
}

// Infinity and NaN spellings parse as values, unlike an overflowing literal, which fails.
TEST(TryParseDouble, InfinityAndNanAreNumbers) {
    double out = 0.0;
    ASSERT_TRUE(text::try_parse_double("inf", out));
    EXPECT_TRUE(std::isinf(out));
    ASSERT_TRUE(text::try_parse_double("-Infinity", out));
    EXPECT_TRUE(std::isinf(out) && out < 0);
    ASSERT_TRUE(text::try_parse_double("nan", out));
    EXPECT_TRUE(std::isnan(out));
}

// After a failure, out still holds what was converted: 1.5 from the valid prefix of "1.5abc", and
// infinity for "1e999". Callers must use the return value, not out, to detect errors.
TEST(TryParseDouble, WritesTheConvertedPrefixEvenOnFailure) {
    double out = -1.0;
    EXPECT_FALSE(text::try_parse_double("1.5abc", out));
    EXPECT_DOUBLE_EQ(out, 1.5);
    EXPECT_FALSE(text::try_parse_double("1e999", out));
    EXPECT_TRUE(std::isinf(out));
}

struct SeparatorCase {
    std::string text;
    std::string set;
    bool expected;
};

// The text is trimmed first and must be non-empty. Every byte left must be in set, so an empty set
// matches nothing.
TEST(IsSeparatorLine, TrimmedTextMadeOnlyOfSetCharacters) {
    const SeparatorCase cases[] = {
        {"-----", "-", true},
        {"  -=-=  \r", "-=", true},
        {"--x--", "-", false},
        {"", "-", false},
        {"   ", "-", false},
        {"---", "", false},
        {"- -", "-", false},  // an inner blank is not in the set
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::is_separator_line(c.text, c.set), c.expected)
            << "'" << c.text << "' / '" << c.set << "'";
    }
}

struct SplitCase {
    std::string input;
    Strings expected;
};

// Splitting uses the wider blank set, including \v and \f, so all-\v input gives no tokens.
// Non-ASCII bytes stay inside their token.
TEST(SplitWhitespace, ReturnsRunsOfNonBlankCharacters) {
    const SplitCase cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"\v\v\v", {}},
        {"a", {"a"}},
        {"  1   C1  0.0\t1.5\r\n", {"1", "C1", "0.0", "1.5"}},
        {"a\vb\fc", {"a", "b", "c"}},
        {"\xC3\xA9 x", {"\xC3\xA9", "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::split_whitespace(c.input), c.expected) << "'" << c.input << "'";
    }
}

// A trailing line feed ends the last line without adding an empty one, so "a\n" gives one line and
// "\n\n" gives two empty ones. \r is kept, so CRLF input leaves \r at the end of each line.
TEST(SplitLines, SplitsAtLineFeedOnly) {
    const SplitCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r\nb\r\n", {"a\r", "b\r"}},   // carriage returns stay in the line
        {"a\rb", {"a\rb"}},
        {"x\n\n", {"x", ""}},
        {"last piece", {"last piece"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::split_lines(c.input), c.expected);
    }
}

}  // namespace
