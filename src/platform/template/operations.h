#pragma once

// The operations of expressions on values, as Python and Jinja evaluate them: comparisons,
// membership, attributes and items. Each counts the work it does on the renderer's steps.

#include "platform/template_engine.h"

namespace template_engine::detail {

class Renderer;
struct LoopState;

enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge, In, NotIn };

/// Throws the TemplateError of an undefined value used as something (its text, else a generic one).
[[noreturn]] void fail_undefined(int line, const Value& value);

/// `a == b` as Python evaluates it; each element and each character compared is counted.
bool equals(Renderer& r, const Value& a, const Value& b, int line);
/// <, <=, > and >= as Python evaluates them.
bool ordered(Renderer& r, CompareOp op, const Value& a, const Value& b, int line);
/// `needle in haystack` as Python evaluates it.
bool contains(Renderer& r, const Value& needle, const Value& haystack, int line);

/// The character of a walked text that starts at `offset`, as a value of its own (built on the
/// heap, so counted as such).
Value character_at(Renderer& r, const QString& text, qsizetype offset, int line);

/// `object.name`: Jinja tries the attribute, then the item.
Value get_attribute(Renderer& r, const Value& object, const QString& name, int line);
/// `object[key]`: Jinja tries the item, then (for a text key) the attribute.
Value get_item(Renderer& r, const Value& object, const Value& key, int line);

} // namespace template_engine::detail
