#pragma once

// Values as Python prints them: str() and repr(), written piece by piece into a sink, so that a
// bounded sink stops a value too long to print before it is built.

#include "platform/template/characters.h"
#include "platform/template_engine.h"

#include <limits>

namespace template_engine::detail {

/// repr() of a Python int / float.
void append_int(QString& out, qint64 value);
void append_float(QString& out, double value);

/// Python's type name of a value, used in error texts ("str", "NoneType").
QString type_name(const Value& value);
/// How Jinja names an object in "has no attribute" texts.
QString object_name(const Value& value);
/// repr() of a loop variable ("<LoopContext 1/3>").
QString loop_repr(const LoopState* state);

/// A text as an undefined value's message shows it: long ones are cut, so that the message
/// stays short whatever the template or the data hold.
QString excerpt(const QString& text);
/// repr() of a value, cut after some characters like excerpt(); never builds more than that.
QString repr_excerpt(const Value& value);

/// Appends to a text without bound: what Value's own printing uses.
struct PlainSink {
    QString& out;
    void put(QChar c) { out += c; }
    void put(QLatin1String text) { out += text; }
    void put(QStringView text) { out += text; }
    qsizetype room() const { return std::numeric_limits<qsizetype>::max(); }
};

/// Appends to a text that must not grow beyond `limit` characters; throws Full before it would.
/// Checked piece by piece, so a value too large to print is never built in full.
struct BoundedSink {
    struct Full {};
    QString& out;
    qsizetype limit;
    void reserve(qsizetype count)
    {
        if (out.size() + count > limit)
            throw Full{};
    }
    qsizetype room() const { return limit - out.size(); }
    void put(QChar c)
    {
        reserve(1);
        out += c;
    }
    void put(QLatin1String text)
    {
        reserve(text.size());
        out += text;
    }
    void put(QStringView text)
    {
        reserve(text.size());
        out += text;
    }
};

template <class Sink> void put_number(Sink& sink, const Value& value)
{
    QString number;
    if (value.kind() == Value::Kind::Int)
        append_int(number, value.as_int());
    else
        append_float(number, value.as_float());
    sink.put(QStringView(number));
}

template <class Sink> void put_string_repr(Sink& sink, const QString& s)
{
    // Python picks the quote from the whole text; only as much as can still be written is
    // looked at, since a longer text ends the writing before its closing quote anyway.
    const QStringView scanned = QStringView(s).left(std::min(s.size(), sink.room()));
    const char16_t quote = scanned.contains(QLatin1Char('\'')) && !scanned.contains(QLatin1Char('"')) ? u'"' : u'\'';
    sink.put(QChar(quote));
    QString escape;
    qsizetype plain = 0; // the start of the characters not yet written that print as they are
    for (qsizetype i = 0; i < s.size();) {
        if (i - plain > sink.room()) // more than can still be written: the sink ends it here
            sink.put(QStringView(s).mid(plain, i - plain));
        qsizetype length = 0;
        const char32_t c = code_point_at(s, i, &length);
        escape.clear();
        if (c == quote || c == '\\') {
            escape += QLatin1Char('\\');
            escape += QChar(char16_t(c));
        } else if (c == '\t') {
            escape = QStringLiteral("\\t");
        } else if (c == '\n') {
            escape = QStringLiteral("\\n");
        } else if (c == '\r') {
            escape = QStringLiteral("\\r");
        } else if (c < 0x20 || c == 0x7f) {
            append_hex(escape, 'x', c, 2);
        } else if (!(c < 0x7f || is_printable(c))) {
            append_backslash_escape(escape, c);
        }
        if (!escape.isEmpty()) {
            sink.put(QStringView(s).mid(plain, i - plain));
            sink.put(QStringView(escape));
            plain = i + length;
        }
        i += length;
    }
    sink.put(QStringView(s).mid(plain));
    sink.put(QChar(quote));
}

/// Python's repr() of a value, piece by piece into `sink`.
template <class Sink> void put_repr(Sink& sink, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        sink.put(QLatin1String("Undefined"));
        return;
    case Value::Kind::None:
        sink.put(QLatin1String("None"));
        return;
    case Value::Kind::Bool:
        sink.put(value.as_bool() ? QLatin1String("True") : QLatin1String("False"));
        return;
    case Value::Kind::Int:
    case Value::Kind::Float:
        put_number(sink, value);
        return;
    case Value::Kind::String:
        put_string_repr(sink, value.as_string());
        return;
    case Value::Kind::List: {
        sink.put(QLatin1Char('['));
        bool first = true;
        for (const Value& item : value.as_list()) {
            if (!first)
                sink.put(QLatin1String(", "));
            first = false;
            put_repr(sink, item);
        }
        sink.put(QLatin1Char(']'));
        return;
    }
    case Value::Kind::Map: {
        sink.put(QLatin1Char('{'));
        bool first = true;
        for (const auto& [key, item] : value.as_map()) {
            if (!first)
                sink.put(QLatin1String(", "));
            first = false;
            put_string_repr(sink, key);
            sink.put(QLatin1String(": "));
            put_repr(sink, item);
        }
        sink.put(QLatin1Char('}'));
        return;
    }
    case Value::Kind::Loop:
        sink.put(QStringView(loop_repr(value.as_loop())));
        return;
    }
}

/// Python's str() of a value, piece by piece into `sink`.
template <class Sink> void put_str(Sink& sink, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return;
    case Value::Kind::String:
        sink.put(QStringView(value.as_string()));
        return;
    default:
        put_repr(sink, value);
    }
}

} // namespace template_engine::detail
