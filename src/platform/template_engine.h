#pragma once

// The template language of the contract and offer templates: literal text with {{ expression }}
// substitutions, {% if %}/{% elif %}/{% else %}/{% endif %} and {% for x in list %}…{% endfor %}
// blocks, {# comments #} and {% raw %}…{% endraw %}. It follows the rules of Jinja with its
// default settings, so templates written for that engine render the same text here:
// - literal text is copied unchanged; "{%-"/"-%}" (and "{{-", "-}}", "{#-", "-#}") strip the
//   whitespace before/after a tag, nothing else is trimmed;
// - line ends are written as "\n" (CR LF and CR included) and one final line end of the source
//   is dropped;
// - an undefined name prints as empty text and is false; reading an attribute or item of an
//   undefined value, ordering it (<, >, …) or negating it is an error, as in Jinja;
// - nothing is escaped; values print as Python's str() does ("19.0", "1e+16", "True", "None");
// - truthiness as in Python: 0, 0.0, "", empty lists and maps, none and undefined are false.
// Expressions: names, attributes (a.b, a.0) and items (a["b"], a[0], negative indexes), number
// literals (1, 1_000, 0x1f, 1.5, 1e3), strings in single or double quotes with Python escapes,
// true/false/none, list literals [a, b], parentheses, unary - and +, == != < > <= >= (chained
// like Python), in / not in, and / or (returning an operand, as Python does), not,
// "a if cond else b", and the tests "is defined", "is undefined", "is none" (with "is not").
// Loops offer loop.index, index0, revindex, revindex0, first, last, length, depth, depth0,
// previtem and nextitem, an optional "if" filter ({% for x in xs if x %}) and an {% else %}
// branch for an empty list. Filters, calls, arithmetic, tuples, dict literals and the other
// Jinja tags are not part of the language and are refused with a TemplateError.
//
// A template may nest blocks at most MAX_NESTING deep, and inside one expression brackets,
// parentheses, unary operators and conditional expressions at most MAX_NESTING deep; deeper
// nesting is refused with a TemplateError rather than risking the stack. A rendering whose text
// would grow beyond MAX_OUTPUT characters, that takes more than MAX_STEPS steps or whose values
// built hold more than MAX_VALUE_BYTES at one time ends with a TemplateError naming the line (a
// caller may give a smaller limit of the text for one rendering):
// loops that write nothing never reach the output cap, one expression can compare or print
// texts of any length, and one template must not freeze the window that renders it.

#include "platform/errors.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace template_engine {

/// The deepest nesting of blocks, and separately of constructs inside one expression, accepted.
inline constexpr int MAX_NESTING = 64;

/// The longest rendered text, in characters; a rendering that would grow beyond it is ended
/// with a TemplateError instead of filling the memory. It is checked while a value is printed,
/// so a printed list too long for it is never built.
inline constexpr qsizetype MAX_OUTPUT = 16 * 1024 * 1024;

/// The most steps one rendering takes. Every loop iteration, every evaluation of an expression
/// or of one of its parts (a name, an attribute, an operand, a list item) and every element
/// compared is one step; comparing, searching or walking texts (==, <, in, an index into a text,
/// a name looked up) costs one step more for each CHARACTERS_PER_STEP characters it goes
/// through. A contract with a few hundred lines takes some thousands.
inline constexpr qint64 MAX_STEPS = 10'000'000;

/// The characters of text work that count as one step.
inline constexpr qint64 CHARACTERS_PER_STEP = 16;

/// The most memory, in bytes, that the values a rendering builds may hold at one time (list
/// literals for as long as a value holds them, the keys of a map a loop walks, the items its
/// filter kept, the table of a text search). Together with the output it keeps a rendering
/// well below 100 MB.
inline constexpr qint64 MAX_VALUE_BYTES = 32 * 1024 * 1024;

/// A template that does not parse, or an operation that fails while rendering. what() reads
/// "line N: detail"; line() is the 1-based line of the template source it concerns.
class TemplateError : public platform::ValueError {
  public:
    TemplateError(int line, const QString& detail);
    int line() const { return _line; }
    QString detail() const { return _detail; }

  private:
    int _line;
    QString _detail;
};

/// The TemplateError of a rendering whose text would grow beyond its limit: MAX_OUTPUT, or the
/// smaller one the caller gave render() for a text that cannot be longer (a contract).
class OutputLimitError : public TemplateError {
  public:
    OutputLimitError(int line, qsizetype limit);
    /// The limit, in characters.
    qsizetype limit() const { return _limit; }

  private:
    qsizetype _limit;
};

namespace detail {
struct LoopState;
struct Document;
} // namespace detail

/// A value a template works with: undefined, none, bool, int, float, string, list or map (and,
/// inside a loop, the loop variable). Copies are cheap: lists and maps are shared.
class Value {
  public:
    enum class Kind { Undefined, None, Bool, Int, Float, String, List, Map, Loop };
    using List = std::vector<Value>;
    using Map = std::map<QString, Value>;

    /// An undefined value; `hint` is the text of the error raised when it is used wrongly.
    static Value undefined(const QString& hint = {});
    static Value none();
    static Value boolean(bool value);
    static Value integer(qint64 value);
    static Value number(double value);
    static Value string(const QString& value);
    static Value list(List items);
    /// A list whose storage the caller shares (and may count while it lives).
    static Value shared_list(std::shared_ptr<const List> items);
    static Value map(Map entries);
    static Value loop(const detail::LoopState* state);

    /// Converts a QVariant: invalid or nullptr → none; bool; the integer types → int (an
    /// unsigned value above the int64 range → float); double and float → float; QString,
    /// QChar and QByteArray (UTF-8) → string; QVariantList and QStringList → list;
    /// QVariantMap and QVariantHash → map; any other type that converts to a string (dates,
    /// URLs…) → that string. Throws platform::ValueError for a type that does not convert.
    static Value from_variant(const QVariant& value);

    Value() : _data(Undefined{}) {}

    Kind kind() const { return static_cast<Kind>(_data.index()); }
    bool is_undefined() const { return kind() == Kind::Undefined; }
    /// Python's truth value.
    bool truthy() const;
    /// The text Python's str() gives: what {{ value }} prints (empty for undefined).
    QString to_string() const;
    /// The text Python's repr() gives, as used for the elements of a printed list or map.
    QString repr() const;

    bool as_bool() const { return std::get<bool>(_data); }
    qint64 as_int() const { return std::get<qint64>(_data); }
    double as_float() const { return std::get<double>(_data); }
    const QString& as_string() const { return std::get<QString>(_data); }
    const List& as_list() const { return *std::get<std::shared_ptr<const List>>(_data); }
    const Map& as_map() const { return *std::get<std::shared_ptr<const Map>>(_data); }
    const detail::LoopState* as_loop() const { return std::get<const detail::LoopState*>(_data); }
    /// The error text of an undefined value.
    QString undefined_hint() const { return std::get<Undefined>(_data).hint; }

    /// Appends to_string() / repr() to `out` (one buffer for a whole rendering).
    void append_to(QString& out) const;
    void append_repr_to(QString& out) const;

  private:
    struct Undefined {
        QString hint;
    };
    // The order of the alternatives is the order of Kind.
    using Data = std::variant<Undefined, std::monostate, bool, qint64, double, QString, std::shared_ptr<const List>,
                              std::shared_ptr<const Map>, const detail::LoopState*>;
    explicit Value(Data data) : _data(std::move(data)) {}
    Data _data;
};

/// A parsed template; parse once, render any number of times (rendering does not change it).
class Template {
  public:
    /// Parses a template source. Throws TemplateError (with the line) for a syntax error or
    /// for nesting deeper than MAX_NESTING.
    static Template parse(const QString& source);

    /// Renders with the named values of `context`. Throws TemplateError when an operation of
    /// the template fails (an attribute of an undefined name, "<" between text and a number,
    /// a loop over a number…), platform::ValueError for a context value that cannot be used.
    /// A text that would grow beyond `max_output` characters (at most MAX_OUTPUT) ends with an
    /// OutputLimitError before it does.
    QString render(const QVariantMap& context, qsizetype max_output = MAX_OUTPUT) const;
    QString render(const Value::Map& context, qsizetype max_output = MAX_OUTPUT) const;

  private:
    explicit Template(std::shared_ptr<const detail::Document> document) : _document(std::move(document)) {}
    std::shared_ptr<const detail::Document> _document;
};

/// Throws TemplateError when `source` does not parse; does nothing otherwise.
void check(const QString& source);

/// Parses and renders in one step (see Template::parse and Template::render).
QString render(const QString& source, const QVariantMap& context, qsizetype max_output = MAX_OUTPUT);

} // namespace template_engine
