/*
 * Holds the out-of-line parts of Renderer: name lookup, bounded printing of a value, and the
 * throws that end a rendering when its output, step or memory budget runs out. lookup charges its
 * comparisons to the step budget before it returns.
 */
#include "platform/template/renderer.h"

#include "platform/template/printing.h"

namespace template_engine::detail {

Value Renderer::lookup(const QString& name, const Value& if_undefined, int line)
{
    // Frames are searched innermost first, so an inner loop variable hides an outer one and the
    // context. Only a name of equal length costs a character comparison. The starting length pays
    // for the single search in the context.
    qint64 compared = name.size();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->name->size() == name.size()) {
            compared += name.size();
            if (*it->name == name) {
                step_text(line, compared);
                return *it->item;
            }
        }
        // The innermost frame that has a loop answers "loop". Frames of a loop's if-filter have
        // none, so there the name reaches an outer loop or the context.
        if (it->loop && name == QLatin1String("loop")) {
            step_text(line, compared);
            return Value::loop(it->loop);
        }
    }
    step_text(line, compared);
    const auto found = context.find(name);
    if (found != context.end())
        return found->second;
    return if_undefined;
}

void Renderer::write_value(const Value& value, int line)
{
    BoundedSink sink{out, max_output};
    try {
        put_str(sink, value);
    } catch (const BoundedSink::Full&) {
        fail_output(line);
    }
}

void Renderer::fail_output(int line) const
{
    throw OutputLimitError(line, max_output);
}

void Renderer::fail_steps(int line)
{
    throw TemplateError(line, QStringLiteral("the template takes more than %1 steps").arg(MAX_STEPS));
}

void Renderer::hold(qint64 bytes, int line)
{
    *held += bytes;
    // The bytes are taken back before the throw, so held keeps counting only what values really
    // hold.
    if (*held > MAX_VALUE_BYTES) {
        *held -= bytes;
        throw TemplateError(
            line, QStringLiteral("the values built take more than %1 MB").arg(MAX_VALUE_BYTES / (1024 * 1024)));
    }
}

} // namespace template_engine::detail
