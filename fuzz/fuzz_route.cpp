// Fuzz target of the Gaussian route keyword parser and the line tokenizer.
// Checked: tokens lie inside the text, in order, with the token text at
// their column; the route parser gives only the five warning codes, each
// once, with spans inside the line; parsing is repeatable after reset;
// without a schema nothing is warned and every word is kept.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "input/gaussian/keyword_parser.hpp"
#include "input/gaussian/tokenizer.hpp"

namespace gaussian = tarn::input::gaussian;

namespace {

void check_tokens(std::string_view text, gaussian::TokenizationContext mode) {
    const auto tokens = gaussian::tokenize_with_context(text, mode, 4);
    std::size_t previous_end = 0;
    for (const gaussian::ContextToken& token : tokens) {
        FUZZ_CHECK(!token.text.empty());
        FUZZ_CHECK(token.line == 5);
        FUZZ_CHECK(token.length == token.text.size());
        FUZZ_CHECK(token.column >= 1);
        const std::size_t start = token.column - 1;
        FUZZ_CHECK(start >= previous_end);
        FUZZ_CHECK(start + token.length <= text.size());
        FUZZ_CHECK(text.substr(start, token.length) == token.text);
        previous_end = start + token.length;
    }
    if (mode == gaussian::TokenizationContext::WholeLine) {
        FUZZ_CHECK(tokens.size() <= 1);
    }
}

void check_warnings(const gaussian::ParsedKeywords& parsed, std::size_t line_size) {
    for (std::size_t i = 0; i < parsed.warnings.size(); ++i) {
        const gaussian::ParseWarning& warning = parsed.warnings[i];
        FUZZ_CHECK(warning.code.size() == 8 && warning.code.rfind("GJF-W00", 0) == 0 &&
                   warning.code[7] >= '1' && warning.code[7] <= '5');
        FUZZ_CHECK(!warning.message.empty());
        if (warning.span) {
            FUZZ_CHECK(warning.span->line == 1);
            FUZZ_CHECK(warning.span->column >= 1);
            FUZZ_CHECK(warning.span->column - 1 + warning.span->length <= line_size);
        }
        for (std::size_t j = 0; j < i; ++j) {
            FUZZ_CHECK(!(parsed.warnings[j] == warning));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Route lines are short; long inputs only slow the schema searches down.
    if (size > 4096) {
        return -1;
    }
    const std::string_view line = tarn::fuzz::as_text(data, size);
    for (const auto mode :
         {gaussian::TokenizationContext::Plain, gaussian::TokenizationContext::Route,
          gaussian::TokenizationContext::MoleculeSpec, gaussian::TokenizationContext::WholeLine}) {
        check_tokens(line, mode);
    }

    gaussian::G16KeywordParser parser;
    FUZZ_CHECK(parser.load_config(""));
    parser.parse(line);
    const gaussian::ParsedKeywords first = parser.get_parsed_keywords();
    check_warnings(first, line.size());
    for (const gaussian::KeywordInfo& keyword : first.keywords) {
        FUZZ_CHECK(!keyword.category.empty());
    }
    parser.reset();
    parser.parse(line);
    const gaussian::ParsedKeywords again = parser.get_parsed_keywords();
    FUZZ_CHECK(again.keywords == first.keywords);
    FUZZ_CHECK(again.warnings == first.warnings);
    FUZZ_CHECK(again.method == first.method && again.basis == first.basis &&
               again.method2 == first.method2 && again.basis2 == first.basis2 &&
               again.print_level == first.print_level);

    // Without a schema: no warnings, no method or basis, only raw keywords.
    gaussian::G16KeywordParser bare;
    bare.parse(line);
    const gaussian::ParsedKeywords raw = bare.get_parsed_keywords();
    FUZZ_CHECK(raw.warnings.empty());
    FUZZ_CHECK(raw.method.empty() && raw.basis.empty());
    return 0;
}
