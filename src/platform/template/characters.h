#pragma once

// Characters of the template language: code points of UTF-16 text, Python's classes of them,
// and the orders and escapes Python uses.

#include <QString>

#include <string_view>

namespace template_engine::detail {

/// The code point at `i` (a surrogate pair read as one); `*length` is set to its UTF-16 units.
char32_t code_point_at(const QString& text, qsizetype i, qsizetype* length);
void append_code_point(QString& out, char32_t c);
void append_ascii(QString& out, std::string_view text);

/// Python's str.isspace(), which is also what `\s` and str.rstrip() use in Jinja's lexer.
bool is_space(char32_t c);
/// Python's str.isprintable() for one character: what repr() shows unescaped.
bool is_printable(char32_t c);

/// "\x41"-style escapes: `prefix` and `digits` hexadecimal digits of `value`.
void append_hex(QString& out, char prefix, char32_t value, int digits);
/// What Python's "backslashreplace" error handler writes for a character outside ASCII.
void append_backslash_escape(QString& out, char32_t c);

/// The UTF-16 units of a text, for the loops that go through every one of them.
const char16_t* units(const QString& text);
/// Orders texts by code point, as Python compares strings: -1, 0 or 1.
int compare_code_points(const QString& a, const QString& b);
qint64 code_point_count(const QString& text);

} // namespace template_engine::detail
