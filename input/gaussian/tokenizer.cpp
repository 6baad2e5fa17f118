// Line tokenizer for Gaussian input: one left-to-right pass with a quote and
// bracket tracker; a separator ends a token only at top level.

#include "input/gaussian/tokenizer.hpp"

#include "core/text.hpp"

namespace tarn::input::gaussian {

namespace {

/// Blanks that separate tokens: the C isspace set.
bool is_split_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_separator(char c, TokenizationContext mode) {
    if (is_split_blank(c)) {
        return true;
    }
    return c == ',' &&
           (mode == TokenizationContext::Route || mode == TokenizationContext::MoleculeSpec);
}

bool lower_cases_tokens(TokenizationContext mode) {
    return mode == TokenizationContext::Plain || mode == TokenizationContext::Route;
}

ContextToken make_token(std::string_view text, std::size_t begin, TokenizationContext mode,
                        std::size_t line_index) {
    ContextToken token;
    token.text = std::string(text);
    token.normalized = lower_cases_tokens(mode) ? core::text::to_lower_copy(text) : token.text;
    token.line = line_index + 1;
    token.column = begin + 1;
    token.length = text.size();
    return token;
}

/// Appends the token held by text[begin, end) with its blanks removed, if
/// anything is left.
void push_token(std::vector<ContextToken>& out, std::string_view text, std::size_t begin,
                std::size_t end, TokenizationContext mode, std::size_t line_index) {
    while (begin < end && is_split_blank(text[begin])) {
        ++begin;
    }
    while (end > begin && is_split_blank(text[end - 1])) {
        --end;
    }
    if (begin == end) {
        return;
    }
    out.push_back(make_token(text.substr(begin, end - begin), begin, mode, line_index));
}

std::vector<ContextToken> whole_line_token(std::string_view text, std::size_t line_index) {
    const std::string_view trimmed = core::text::trim_view(text);
    if (trimmed.empty()) {
        return {};
    }
    const auto begin = static_cast<std::size_t>(trimmed.data() - text.data());
    return {make_token(trimmed, begin, TokenizationContext::WholeLine, line_index)};
}

}  // namespace

const char* tokenization_context_name(TokenizationContext context) {
    switch (context) {
        case TokenizationContext::Plain: return "Plain";
        case TokenizationContext::Route: return "Route";
        case TokenizationContext::MoleculeSpec: return "MoleculeSpec";
        case TokenizationContext::WholeLine: return "WholeLine";
    }
    return "unknown";
}

void NestingTracker::feed(char c) {
    if (quote != '\0') {
        if (c == quote) {
            quote = '\0';
        }
        return;
    }
    switch (c) {
        case '\'':
        case '"': quote = c; break;
        case '(': ++paren_depth; break;
        case ')':
            if (paren_depth > 0) {
                --paren_depth;
            }
            break;
        case '[': ++square_depth; break;
        case ']':
            if (square_depth > 0) {
                --square_depth;
            }
            break;
        case '{': ++brace_depth; break;
        case '}':
            if (brace_depth > 0) {
                --brace_depth;
            }
            break;
        default: break;
    }
}

std::vector<ContextToken> tokenize_with_context(std::string_view text, TokenizationContext mode,
                                                std::size_t line_index) {
    if (mode == TokenizationContext::WholeLine) {
        return whole_line_token(text, line_index);
    }

    std::vector<ContextToken> out;
    NestingTracker nesting;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (nesting.top_level() && is_separator(c, mode)) {
            push_token(out, text, begin, i, mode, line_index);
            begin = i + 1;
            continue;
        }
        nesting.feed(c);
    }
    push_token(out, text, begin, text.size(), mode, line_index);
    return out;
}

std::vector<std::string> tokenize_molecule_spec_line(std::string_view line,
                                                     std::size_t line_index) {
    std::vector<std::string> out;
    for (ContextToken& token :
         tokenize_with_context(line, TokenizationContext::MoleculeSpec, line_index)) {
        out.push_back(std::move(token.text));
    }
    return out;
}

}  // namespace tarn::input::gaussian
