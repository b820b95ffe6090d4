#pragma once

// The parser of the template language: tokens become the syntax tree, with the checks of nesting
// and of the tags the language has.

#include "platform/template/lexer.h"
#include "platform/template/syntax_tree.h"

#include <memory>
#include <vector>

namespace template_engine::detail {

/// The document of the tokens. Throws TemplateError (with the line) for a syntax error, an
/// error token of the lexer or nesting deeper than MAX_NESTING.
std::shared_ptr<Document> parse_document(std::vector<Token> tokens);

} // namespace template_engine::detail
