#pragma once

// The lexer of the template language: the source becomes text, tag delimiters and expression
// tokens. An error becomes the last token, so that errors are reported in source order together
// with the parser's.

#include <QString>

#include <vector>

namespace template_engine::detail {

enum class TokenType { Data, VarBegin, VarEnd, BlockBegin, BlockEnd, Name, String, Integer, Float, Op, Eof, Error };

struct Token {
    TokenType type = TokenType::Eof;
    int line = 1;
    QString text; // data, name, operator, decoded string or error message
    qint64 integer = 0;
    double real = 0;
};

/// The tokens of a template source, its line ends normalised as Jinja does (see the .cpp).
std::vector<Token> tokenize(const QString& source);

} // namespace template_engine::detail
