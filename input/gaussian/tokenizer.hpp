#pragma once
// Tokenizer of Gaussian input lines, shared by the GJF document parser and
// the route keyword parser: route lines split at top-level blanks and
// commas, molecule-specification lines likewise, plain lines at blanks
// only. Quotes and brackets keep their contents in one token.
//
// `NestingTracker` is the quote and bracket bookkeeping behind it; the
// route parser uses the same tracker to find top-level separators inside a
// token, so "top level" means the same thing everywhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::input::gaussian {

/// How a line is split into tokens.
enum class TokenizationContext : std::uint32_t {
    Plain = 0,         ///< top-level whitespace separates tokens
    Route = 1,         ///< top-level whitespace or commas separate tokens
    MoleculeSpec = 2,  ///< top-level whitespace or commas separate tokens
    WholeLine = 3,     ///< the trimmed line is the one token
};

/// "Plain", "Route", "MoleculeSpec", "WholeLine"; "unknown" otherwise.
const char* tokenization_context_name(TokenizationContext context);

/// One token of a line.
struct ContextToken {
    std::string text;        ///< as written in the line
    std::string normalized;  ///< lower-cased (Plain, Route) or as `text` (MoleculeSpec, WholeLine)
    std::size_t line = 0;    ///< 1-based: the caller's 0-based line index plus one
    std::size_t column = 0;  ///< 1-based position of the token's first character
    std::size_t length = 0;  ///< length of `text`
};

/// Quote and bracket state of a left-to-right scan. A quote (' or ") opens
/// when none is open and closes on the same character; inside a quote the
/// other quote character and brackets are plain text. Each bracket kind has
/// its own depth; a closing bracket lowers its depth only when it is above 0.
struct NestingTracker {
    char quote = '\0';
    std::size_t paren_depth = 0;
    std::size_t square_depth = 0;
    std::size_t brace_depth = 0;

    /// No quote open and every depth 0.
    bool top_level() const {
        return quote == '\0' && paren_depth == 0 && square_depth == 0 && brace_depth == 0;
    }
    /// Moves the state over one character.
    void feed(char c);
};

/// Splits `text` into tokens. `line_index` is the caller's 0-based line
/// number; tokens carry it plus one.
std::vector<ContextToken> tokenize_with_context(std::string_view text, TokenizationContext mode,
                                                std::size_t line_index);

/// The token texts of a molecule-specification line.
std::vector<std::string> tokenize_molecule_spec_line(std::string_view line,
                                                     std::size_t line_index);

}  // namespace tarn::input::gaussian
