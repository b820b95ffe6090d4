/*
 * Evaluates the comparison, membership, attribute and item operations of expressions with Python's
 * rules. Every call charges its work to the Renderer it is given, through step, step_text,
 * step_building and Reservation. equals is the base of the others: ordered uses it to find the
 * first differing list element, and contains uses it to scan lists. Bools, ints and floats compare
 * exactly by value through compare_numbers. Loop values answer attributes from their LoopState,
 * and texts are indexed by walking code points. Type errors throw TemplateError, while missing
 * attributes and items return undefined values whose hint fail_undefined reports if they are later
 * used.
 */
#include "platform/template/operations.h"

#include "platform/template/characters.h"
#include "platform/template/printing.h"
#include "platform/template/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace template_engine::detail {

namespace {

// Bool counts as a number, as in Python, where True == 1.
bool is_numeric(const Value& v)
{
    return v.kind() == Value::Kind::Bool || v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float;
}

/// -1, 0 or 1 for two numbers compared exactly as Python does (an int against a float too);
/// 2 when one is NaN.
int compare_numbers(const Value& a, const Value& b)
{
    // A bool compares as 0 or 1.
    const auto as_int = [](const Value& v) { return v.kind() == Value::Kind::Bool ? qint64(v.as_bool()) : v.as_int(); };
    const bool a_float = a.kind() == Value::Kind::Float;
    const bool b_float = b.kind() == Value::Kind::Float;
    // NaN is unordered with everything, itself included.
    if (a_float && b_float) {
        const double x = a.as_float(), y = b.as_float();
        if (std::isnan(x) || std::isnan(y))
            return 2;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (!a_float && !b_float) {
        const qint64 x = as_int(a), y = as_int(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Mixed int and float: converting the int to double would lose precision above 2^53, where
    // 2^53 + 1 would equal the float 2^53. The float is split into its whole part and its fraction
    // instead.
    const qint64 i = a_float ? as_int(b) : as_int(a);
    const double d = a_float ? a.as_float() : b.as_float();
    int int_vs_float; // the int compared with the float
    if (std::isnan(d))
        return 2;
    // This double is 2^63, one above the largest qint64, so any float at or above it exceeds every
    // int.
    if (d >= 9223372036854775808.0) {
        int_vs_float = -1;
    } else if (d < -9223372036854775808.0) {
        int_vs_float = 1;
    } else {
        // whole lies in [-2^63, 2^63) here, so the cast is exact. Example: i = 3, d = 3.5 gives
        // whole 3, equal ints and d > whole, so the int is smaller (-1). i = -3, d = -3.5 gives d
        // < whole, so the int is larger (1).
        const double whole = std::trunc(d);
        const qint64 whole_int = qint64(whole);
        if (i != whole_int)
            int_vs_float = i < whole_int ? -1 : 1;
        else
            int_vs_float = d > whole ? -1 : d < whole ? 1 : 0;
    }
    // int_vs_float is seen from the int's side, so it is negated when the float is the left
    // operand.
    return a_float ? -int_vs_float : int_vs_float;
}

QString op_text(CompareOp op)
{
    switch (op) {
    case CompareOp::Eq:
        return QStringLiteral("==");
    case CompareOp::Ne:
        return QStringLiteral("!=");
    case CompareOp::Lt:
        return QStringLiteral("<");
    case CompareOp::Le:
        return QStringLiteral("<=");
    case CompareOp::Gt:
        return QStringLiteral(">");
    case CompareOp::Ge:
        return QStringLiteral(">=");
    case CompareOp::In:
        return QStringLiteral("in");
    case CompareOp::NotIn:
        return QStringLiteral("not in");
    }
    return {};
}

// Only the four ordering operators map an order to a truth value; any other operator gives false
// here.
bool holds(CompareOp op, int order)
{
    switch (op) {
    case CompareOp::Lt:
        return order < 0;
    case CompareOp::Le:
        return order <= 0;
    case CompareOp::Gt:
        return order > 0;
    case CompareOp::Ge:
        return order >= 0;
    default:
        return false;
    }
}

/// Whether `needle` occurs in `haystack`, in time linear in both (Knuth–Morris–Pratt): a
/// search whose work grew with the product of the lengths could stall the rendering.
bool contains_text(Renderer& r, const QString& haystack, const QString& needle, int line)
{
    const qsizetype m = needle.size();
    const qsizetype n = haystack.size();
    // An empty needle is in every text, as '' in 'abc' is in Python.
    if (m == 0)
        return true;
    if (m > n)
        return false;
    // 2m + n covers building the table (at most 2m comparisons) and the scan; it is charged before
    // any work is done.
    r.step_text(line, 2 * m + n);
    if (m == 1)
        return haystack.contains(needle.at(0));
    // The table's bytes are reserved against the renderer before the vector is allocated.
    Renderer::Reservation table_bytes(r);
    table_bytes.add(qint64(m) * qint64(sizeof(qsizetype)), line);
    const char16_t* const p = units(needle);
    const char16_t* const t = units(haystack);
    std::vector<qsizetype> border(std::size_t(m), 0); // border[i]: the longest proper border of p[0..i]
    // k is the length of the current border; on a mismatch it falls back through shorter borders.
    // For "abab" the table becomes 0, 0, 1, 2.
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        while (k > 0 && p[i] != p[k])
            k = border[std::size_t(k - 1)];
        if (p[i] == p[k])
            ++k;
        border[std::size_t(i)] = k;
    }
    // i only moves forward: a mismatch shortens the matched prefix k through the table instead of
    // rescanning the text.
    for (qsizetype i = 0, k = 0; i < n; ++i) {
        while (k > 0 && t[i] != p[k])
            k = border[std::size_t(k - 1)];
        if (t[i] == p[k] && ++k == m)
            return true;
    }
    return false;
}

Value loop_neighbour(Renderer& r, const LoopState* loop, bool next, int line)
{
    const qsizetype i = loop->index0;
    // The next item needs index0 + 1 < length, and the previous one needs index0 > 0.
    if (next ? i + 1 >= loop->length : i == 0)
        return Value::undefined(next ? QStringLiteral("there is no next item")
                                     : QStringLiteral("there is no previous item"));
    if (loop->items)
        return (*loop->items)[std::size_t(next ? i + 1 : i - 1)];
    // A loop over a text has no item list. The next character starts right after the units of the
    // current one, and the previous one starts at its recorded offset.
    return next ? character_at(r, *loop->text, loop->offset + loop->current.as_string().size(), line)
                : character_at(r, *loop->text, loop->previous_offset, line);
}

Value loop_attribute(Renderer& r, const LoopState* loop, const QString& name, int line)
{
    const qsizetype i = loop->index0;
    const qsizetype n = loop->length;
    // With length 3 and index0 1: index 2, revindex 2, revindex0 1, and neither first nor last
    // holds.
    if (name == QLatin1String("index"))
        return Value::integer(i + 1);
    if (name == QLatin1String("index0"))
        return Value::integer(i);
    if (name == QLatin1String("revindex"))
        return Value::integer(n - i);
    if (name == QLatin1String("revindex0"))
        return Value::integer(n - i - 1);
    if (name == QLatin1String("first"))
        return Value::boolean(i == 0);
    if (name == QLatin1String("last"))
        return Value::boolean(i == n - 1);
    if (name == QLatin1String("length"))
        return Value::integer(n);
    // The depth is fixed, since the parser rejects recursive loops.
    if (name == QLatin1String("depth"))
        return Value::integer(1);
    if (name == QLatin1String("depth0"))
        return Value::integer(0);
    if (name == QLatin1String("previtem"))
        return loop_neighbour(r, loop, false, line);
    if (name == QLatin1String("nextitem"))
        return loop_neighbour(r, loop, true, line);
    r.step_building(line);
    return Value::undefined(QStringLiteral("'LoopContext object' has no attribute '%1'").arg(excerpt(name)));
}

/// The character at `index` (negative from the end) of a text, walked rather than split into
/// a list, so an index into a long text builds nothing; the walk is counted.
Value text_character(Renderer& r, const QString& text, qint64 index, int line)
{
    // A negative index becomes a position from the start, which costs a walk of the whole text: in
    // "abc", -1 becomes 2. If the index is still negative, the loop does not run and the result is
    // undefined.
    if (index < 0) {
        r.step_text(line, text.size());
        index += code_point_count(text);
    }
    qsizetype i = 0;
    // Each round steps over one code point of one or two UTF-16 units.
    for (; index >= 0 && i < text.size(); --index) {
        qsizetype length = 0;
        code_point_at(text, i, &length);
        if (index == 0) {
            r.step_text(line, i);
            return character_at(r, text, i, line);
        }
        i += length;
    }
    // The index is past the end; get_item builds the message of the undefined value.
    r.step_text(line, i);
    return Value::undefined();
}

} // namespace

[[noreturn]] void fail_undefined(int line, const Value& value)
{
    const QString hint = value.undefined_hint();
    throw TemplateError(line, hint.isEmpty() ? QStringLiteral("an undefined value was used") : hint);
}

bool equals(Renderer& r, const Value& a, const Value& b, int line)
{
    // One step is charged per call, so every element of nested lists is counted.
    r.step(line);
    // Undefined equals only undefined and never throws here, unlike ordering.
    if (a.is_undefined() || b.is_undefined())
        return a.is_undefined() && b.is_undefined();
    // Numbers of any kinds compare by value: True == 1 and 1 == 1.0 hold. NaN gives 2, so it is
    // never equal, not even to itself.
    if (is_numeric(a) && is_numeric(b))
        return compare_numbers(a, b) == 0;
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::Kind::None:
        return true;
    case Value::Kind::String:
        // Texts of differing lengths are decided without a charged character comparison.
        if (a.as_string().size() != b.as_string().size())
            return false;
        r.step_text(line, a.as_string().size());
        return a.as_string() == b.as_string();
    case Value::Kind::List: {
        const Value::List& x = a.as_list();
        const Value::List& y = b.as_list();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!equals(r, x[i], y[i], line))
                return false;
        return true;
    }
    case Value::Kind::Map: {
        const Value::Map& x = a.as_map();
        const Value::Map& y = b.as_map();
        if (x.size() != y.size())
            return false;
        // Equal sizes plus every key of x found in y with an equal value make the maps equal.
        for (const auto& [key, item] : x) {
            r.step_text(line, key.size());
            const auto found = y.find(key);
            if (found == y.end() || !equals(r, item, found->second, line))
                return false;
        }
        return true;
    }
    case Value::Kind::Loop:
        // Loop values are equal only when they point to the same loop state.
        return a.as_loop() == b.as_loop();
    default:
        return false;
    }
}

bool ordered(Renderer& r, CompareOp op, const Value& a, const Value& b, int line)
{
    if (a.is_undefined())
        fail_undefined(line, a);
    if (b.is_undefined())
        fail_undefined(line, b);
    if (is_numeric(a) && is_numeric(b)) {
        const int order = compare_numbers(a, b);
        // NaN on either side makes every ordering false, as in Python.
        return order != 2 && holds(op, order);
    }
    if (a.kind() == Value::Kind::String && b.kind() == Value::Kind::String) {
        r.step_text(line, std::min(a.as_string().size(), b.as_string().size()));
        return holds(op, compare_code_points(a.as_string(), b.as_string()));
    }
    if (a.kind() == Value::Kind::List && b.kind() == Value::Kind::List) {
        const Value::List& x = a.as_list();
        const Value::List& y = b.as_list();
        const std::size_t n = std::min(x.size(), y.size());
        // The order is lexicographic: the first unequal pair decides through a recursive call,
        // which throws for unorderable elements, as in [1] < ['a']. If all shared elements are
        // equal, the shorter list is less: [1, 2] < [1, 2, 3].
        for (std::size_t i = 0; i < n; ++i)
            if (!equals(r, x[i], y[i], line))
                return ordered(r, op, x[i], y[i], line);
        return holds(op, x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0);
    }
    throw TemplateError(line, QStringLiteral("'%1' is not supported between instances of '%2' and '%3'")
                                  .arg(op_text(op), type_name(a), type_name(b)));
}

bool contains(Renderer& r, const Value& needle, const Value& haystack, int line)
{
    switch (haystack.kind()) {
    case Value::Kind::Undefined:
        return false; // iterating an undefined value yields nothing
    case Value::Kind::List:
        return std::any_of(haystack.as_list().begin(), haystack.as_list().end(),
                           [&](const Value& item) { return equals(r, item, needle, line); });
    case Value::Kind::Map:
        // Lists and maps cannot be keys, like Python's unhashable types.
        if (needle.kind() == Value::Kind::List || needle.kind() == Value::Kind::Map)
            throw TemplateError(line, QStringLiteral("unhashable type: '%1'").arg(type_name(needle)));
        // Map keys are texts, so a number or None is simply absent.
        if (needle.kind() != Value::Kind::String)
            return false;
        r.step_text(line, needle.as_string().size());
        return haystack.as_map().count(needle.as_string()) > 0;
    case Value::Kind::String:
        if (needle.kind() != Value::Kind::String)
            throw TemplateError(
                line, QStringLiteral("'in <string>' requires string as left operand, not %1").arg(type_name(needle)));
        return contains_text(r, haystack.as_string(), needle.as_string(), line);
    default:
        throw TemplateError(line, QStringLiteral("argument of type '%1' is not iterable").arg(type_name(haystack)));
    }
}

Value character_at(Renderer& r, const QString& text, qsizetype offset, int line)
{
    r.step_building(line);
    qsizetype length = 0;
    // The length is one unit, or two for a surrogate pair.
    code_point_at(text, offset, &length);
    return Value::string(text.mid(offset, length));
}

Value get_attribute(Renderer& r, const Value& object, const QString& name, int line)
{
    switch (object.kind()) {
    case Value::Kind::Undefined:
        // fail_undefined never returns, so control cannot fall into the map case.
        fail_undefined(line, object);
    case Value::Kind::Map: {
        r.step_text(line, name.size());
        const auto found = object.as_map().find(name);
        if (found != object.as_map().end())
            return found->second;
        break;
    }
    case Value::Kind::Loop:
        return loop_attribute(r, object.as_loop(), name, line);
    default:
        break;
    }
    r.step_building(line);
    return Value::undefined(QStringLiteral("'%1' has no attribute '%2'").arg(object_name(object), excerpt(name)));
}

Value get_item(Renderer& r, const Value& object, const Value& key, int line)
{
    if (object.is_undefined())
        fail_undefined(line, object);
    // A text key is looked up as an attribute, so map['x'] and map.x find the same entry.
    if (key.kind() == Value::Kind::String)
        return get_attribute(r, object, key.as_string(), line);
    if ((object.kind() == Value::Kind::List || object.kind() == Value::Kind::String) &&
        (key.kind() == Value::Kind::Int || key.kind() == Value::Kind::Bool)) {
        // True indexes the second item.
        qint64 index = key.kind() == Value::Kind::Bool ? qint64(key.as_bool()) : key.as_int();
        if (object.kind() == Value::Kind::List) {
            const auto n = qint64(object.as_list().size());
            // With three items, -1 becomes 2, while -4 becomes -1 and is out of range.
            if (index < 0)
                index += n;
            if (index >= 0 && index < n)
                return object.as_list()[std::size_t(index)];
        } else {
            Value character = text_character(r, object.as_string(), index, line);
            if (!character.is_undefined())
                return character;
        }
    }
    // Any other combination of kinds, or an index out of range, gives an undefined value naming
    // the object and the key.
    r.step_building(line);
    return Value::undefined(QStringLiteral("%1 has no element %2").arg(object_name(object), repr_excerpt(key)));
}

} // namespace template_engine::detail
