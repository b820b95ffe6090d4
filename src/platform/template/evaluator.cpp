// The evaluator: what each node of the syntax tree does when a template renders.

#include "platform/template/characters.h"
#include "platform/template/operations.h"
#include "platform/template/printing.h"
#include "platform/template/renderer.h"
#include "platform/template/syntax_tree.h"

#include <limits>
#include <memory>

namespace template_engine::detail {

// Expressions

Value ConstExpr::eval(Renderer&) const
{
    return value;
}

Value NameExpr::eval(Renderer& r) const
{
    return r.lookup(name, undefined, line);
}

Value PostfixExpr::eval(Renderer& r) const
{
    // Steps apply left to right to the value built so far, so `a.b[c]` reads `a`, then its
    // attribute `b`, then evaluates `c` and subscripts; each step is counted with the renderer
    // before it runs.
    Value value = base->evaluate(r);
    for (const Step& step : steps) {
        r.step(step.line);
        // An index expression makes a computed subscript, a defined constant a fixed subscript,
        // and anything else an attribute lookup by name.
        if (step.index)
            value = get_item(r, value, step.index->evaluate(r), step.line);
        else if (!step.constant.is_undefined())
            value = get_item(r, value, step.constant, step.line);
        else
            value = get_attribute(r, value, step.attribute, step.line);
    }
    return value;
}

Value ListExpr::eval(Renderer& r) const
{
    // The charge is estimated before any item exists: the list object, 32 bytes more and one Value
    // per item, so three items cost sizeof(Value::List) + 32 + 3 * sizeof(Value).
    const qint64 bytes = qint64(sizeof(Value::List)) + 32 + qint64(items.size()) * qint64(sizeof(Value));
    r.step_building(line);
    r.hold(bytes, line);
    auto values = std::make_unique<Value::List>();
    try {
        values->reserve(items.size());
        for (const auto& item : items)
            values->push_back(item->evaluate(r));
    } catch (...) {
        *r.held -= bytes;
        throw;
    }
    // The deleter holds its own reference to the counter, which stays valid as long as any copy of
    // the list lives; the bytes are subtracted when the last copy is dropped.
    const std::shared_ptr<qint64> held = r.held;
    return Value::shared_list(
        std::shared_ptr<const Value::List>(values.release(), [held, bytes](const Value::List* list) {
            *held -= bytes;
            delete list;
        }));
}

Value NotExpr::eval(Renderer& r) const
{
    return Value::boolean(!operand->evaluate(r).truthy());
}

Value UnaryExpr::eval(Renderer& r) const
{
    const Value v = operand->evaluate(r);
    switch (v.kind()) {
    case Value::Kind::Undefined:
        fail_undefined(line, v);
    case Value::Kind::Bool:
        // Booleans act as the integers 0 and 1, so -true gives -1 and +false gives 0.
        return Value::integer(negate ? -qint64(v.as_bool()) : qint64(v.as_bool()));
    case Value::Kind::Int:
        // The smallest qint64 has no positive counterpart, so negating it would overflow.
        if (negate && v.as_int() == std::numeric_limits<qint64>::min())
            throw TemplateError(line, QStringLiteral("the number is too large to negate"));
        return Value::integer(negate ? -v.as_int() : v.as_int());
    case Value::Kind::Float:
        return Value::number(negate ? -v.as_float() : v.as_float());
    default:
        throw TemplateError(line, QStringLiteral("bad operand type for unary %1: '%2'")
                                      .arg(negate ? QStringLiteral("-") : QStringLiteral("+"), type_name(v)));
    }
}

Value LogicExpr::eval(Renderer& r) const
{
    // Short-circuits and yields an operand itself, not a boolean: `or` stops at the first truthy
    // value and `and` at the first falsy one, so `0 or '' or 5` gives 5 and `1 and 0 and x` gives
    // 0 without evaluating x.
    Value value = operands.front()->evaluate(r);
    for (std::size_t i = 1; i < operands.size(); ++i) {
        if (value.truthy() != is_and)
            return value;
        value = operands[i]->evaluate(r);
    }
    return value;
}

Value CompareExpr::eval(Renderer& r) const
{
    // A chain such as `a < b < c` evaluates each operand once, left to right, and stops at the
    // first false link without evaluating the rest; errors report the right operand's line.
    Value left = first->evaluate(r);
    for (const auto& [op, operand] : rest) {
        Value right = operand->evaluate(r);
        bool result = false;
        switch (op) {
        case CompareOp::Eq:
            result = equals(r, left, right, operand->line);
            break;
        case CompareOp::Ne:
            result = !equals(r, left, right, operand->line);
            break;
        case CompareOp::In:
            result = contains(r, left, right, operand->line);
            break;
        case CompareOp::NotIn:
            result = !contains(r, left, right, operand->line);
            break;
        default:
            result = ordered(r, op, left, right, operand->line);
        }
        if (!result)
            return Value::boolean(false);
        left = std::move(right);
    }
    return Value::boolean(true);
}

Value CondExpr::eval(Renderer& r) const
{
    if (condition->evaluate(r).truthy())
        return then->evaluate(r);
    if (otherwise)
        return otherwise->evaluate(r);
    // With no else branch, a false condition yields this node's undefined value.
    return undefined;
}

Value TestExpr::eval(Renderer& r) const
{
    const Value v = operand->evaluate(r);
    bool result = false;
    switch (kind) {
    case TestKind::Defined:
        result = !v.is_undefined();
        break;
    case TestKind::Undefined:
        result = v.is_undefined();
        break;
    case TestKind::None:
        result = v.kind() == Value::Kind::None;
        break;
    }
    return Value::boolean(result != negated);
}

// Statements

void TextStmt::render(Renderer& r) const
{
    r.write(text, line);
}

void OutputStmt::render(Renderer& r) const
{
    r.write_value(r.evaluate(*expr), expr->line);
}

void IfStmt::render(Renderer& r) const
{
    // Only the first truthy branch renders; when none is truthy the else body renders.
    for (const Branch& branch : branches)
        if (r.evaluate(*branch.condition).truthy()) {
            r.render(branch.body);
            return;
        }
    r.render(else_body);
}

namespace {

bool passes_filter(Renderer& r, const ForStmt& loop, const Value& item)
{
    // The filter sees the loop variable bound to the candidate item in a temporary frame that has
    // no loop state.
    r.frames.push_back({&loop.variable, &item, nullptr});
    const bool keep = r.evaluate(*loop.filter).truthy();
    r.frames.pop_back();
    return keep;
}

/// The characters of `text` that pass the loop's filter, each counted as it is kept.
void keep_characters(Renderer& r, const ForStmt& loop, const QString& text, Renderer::Reservation& built,
                     Value::List& kept)
{
    for (qsizetype i = 0; i < text.size();) {
        r.step(loop.iterable->line);
        const Value character = character_at(r, text, i, loop.iterable->line);
        i += character.as_string().size();
        if (passes_filter(r, loop, character)) {
            // Only kept characters are charged, each by its UTF-16 length of 1 or 2 units.
            built.add(Renderer::text_item_bytes(character.as_string().size()), loop.filter->line);
            kept.push_back(character);
        }
    }
}

void render_items(Renderer& r, const ForStmt& loop, const Value::List& items)
{
    if (items.empty()) {
        r.render(loop.else_body);
        return;
    }
    LoopState state;
    state.items = &items;
    state.length = qsizetype(items.size());
    // The frame is reached by its position rather than by reference, because the body pushes
    // frames of its own while the loop runs.
    const std::size_t frame = r.frames.size();
    r.frames.push_back({&loop.variable, nullptr, &state});
    for (std::size_t i = 0; i < items.size(); ++i) {
        r.step(loop.iterable->line);
        state.index0 = qsizetype(i);
        r.frames[frame].item = &items[i];
        r.render(loop.body);
    }
    r.frames.pop_back();
}

/// Walks a text character by character: no list of the characters is built.
void render_text(Renderer& r, const ForStmt& loop, const QString& text)
{
    if (text.isEmpty()) {
        r.render(loop.else_body);
        return;
    }
    LoopState state;
    state.text = &text;
    r.step_text(loop.iterable->line, text.size());
    // The length is counted in code points, so "a" followed by a character outside the BMP loops
    // twice although the text has 3 UTF-16 units.
    state.length = code_point_count(text);
    r.frames.push_back({&loop.variable, &state.current, &state});
    for (qsizetype i = 0, index = 0; i < text.size(); ++index) {
        r.step(loop.iterable->line);
        state.index0 = index;
        state.previous_offset = state.offset;
        state.offset = i;
        state.current = character_at(r, text, i, loop.iterable->line);
        i += state.current.as_string().size();
        r.render(loop.body);
    }
    r.frames.pop_back();
}

} // namespace

void ForStmt::render(Renderer& r) const
{
    const Value sequence = r.evaluate(*iterable);
    Renderer::Reservation built(r);
    Value::List storage;
    const Value::List* items = &storage;
    switch (sequence.kind()) {
    // An undefined iterable loops over the empty storage list, so only the else body renders.
    case Value::Kind::Undefined:
        break;
    case Value::Kind::List:
        items = &sequence.as_list();
        break;
    case Value::Kind::Map: {
        // A map loops over its keys copied into strings; all of them are charged before any is
        // copied.
        qint64 bytes = 0;
        for (const auto& entry : sequence.as_map())
            bytes += Renderer::text_item_bytes(entry.first.size());
        built.add(bytes, iterable->line);
        storage.reserve(sequence.as_map().size());
        for (const auto& entry : sequence.as_map())
            storage.push_back(Value::string(entry.first));
        break;
    }
    case Value::Kind::String:
        // Without a filter a string is walked in place; with one, the kept characters are gathered
        // into storage and looped like a list.
        if (!filter) {
            render_text(r, *this, sequence.as_string());
            return;
        }
        keep_characters(r, *this, sequence.as_string(), built, storage);
        render_items(r, *this, storage);
        return;
    default:
        throw TemplateError(iterable->line, QStringLiteral("'%1' object is not iterable").arg(type_name(sequence)));
    }
    if (!filter) {
        render_items(r, *this, *items);
        return;
    }
    Value::List kept;
    for (const Value& item : *items)
        if (passes_filter(r, *this, item)) {
            // Each kept item is charged one Value, since it is copied into the new list.
            built.add(qint64(sizeof(Value)), filter->line);
            kept.push_back(item);
        }
    render_items(r, *this, kept);
}

} // namespace template_engine::detail
