#pragma once

// The renderer: the state of one rendering (the values in scope, the output) and its budgets of
// steps, memory and output, each ending the rendering with a TemplateError naming the line.

#include "platform/template/syntax_tree.h"
#include "platform/template_engine.h"

#include <memory>
#include <vector>

namespace template_engine::detail {

/// The state of one running loop, read through the `loop` variable.
struct LoopState {
    const Value::List* items = nullptr; // the list walked, or null while walking a text
    const QString* text = nullptr;      // the text walked character by character
    qsizetype index0 = 0;
    qsizetype length = 0;
    // While walking a text: where the current and the previous character start, and the
    // current one as a value.
    qsizetype offset = 0;
    qsizetype previous_offset = 0;
    Value current;
};

class Renderer {
  public:
    Renderer(const Value::Map& context, QString& out, qsizetype max_output = MAX_OUTPUT)
        : context(context), out(out), max_output(max_output)
    {
    }

    struct Frame {
        const QString* name;
        const Value* item;
        const LoopState* loop; // null while a loop's "if" filter runs
    };

    const Value::Map& context;
    QString& out;
    /// The longest text this rendering may write (MAX_OUTPUT or less).
    const qsizetype max_output;
    std::vector<Frame> frames;

    /// The value of a name; comparing it with the loop variables and the context's names is
    /// work in proportion to its length.
    Value lookup(const QString& name, const Value& if_undefined, int line);

    void render(const Body& body)
    {
        for (const auto& statement : body)
            statement->render(*this);
    }

    /// Appends text to the output; a rendering whose text would grow beyond max_output ends
    /// before it does (loops over loops multiply it).
    void write(QStringView text, int line)
    {
        if (out.size() + text.size() > max_output)
            fail_output(line);
        out += text;
    }

    /// Appends what {{ value }} prints; a printed list is checked against max_output piece by
    /// piece while it is written, so an oversized one is never built.
    void write_value(const Value& value, int line);

    [[noreturn]] void fail_output(int line) const;

    /// Counts `count` steps of the rendering; ends it once it has taken MAX_STEPS (nested loops
    /// that write nothing never reach the output cap).
    void step(int line, qint64 count = 1)
    {
        steps += count;
        if (steps > MAX_STEPS)
            fail_steps(line);
    }

    /// Counts the work of comparing, searching or walking `characters` characters of text.
    void step_text(int line, qint64 characters) { step(line, 1 + characters / CHARACTERS_PER_STEP); }

    /// Counts the work of building a value on the heap (a list, the text of an undefined value
    /// that names what is missing): it takes as long as several plain steps.
    void step_building(int line) { step(line, BUILDING_STEPS); }
    static constexpr qint64 BUILDING_STEPS = 8;

    /// Evaluates the expression of a tag.
    Value evaluate(const Expr& expr) { return expr.evaluate(*this); }

    /// Counts `bytes` of values built against MAX_VALUE_BYTES before they are built.
    void hold(qint64 bytes, int line);

    /// The bytes of values the rendering holds; shared with the lists it built, which give
    /// their bytes back when the last value holding them goes.
    std::shared_ptr<qint64> held = std::make_shared<qint64>(0);

    /// Memory that values built by one statement hold while it runs.
    class Reservation {
      public:
        explicit Reservation(Renderer& renderer) : _renderer(renderer) {}
        ~Reservation() { *_renderer.held -= _bytes; }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        void add(qint64 bytes, int line)
        {
            _renderer.hold(bytes, line);
            _bytes += bytes;
        }

      private:
        Renderer& _renderer;
        qint64 _bytes = 0;
    };

    /// What a list item of a text of `length` UTF-16 units takes: the value, the text's
    /// buffer with its header, and the characters.
    static qint64 text_item_bytes(qsizetype length) { return qint64(sizeof(Value)) + 32 + 2 * qint64(length); }

    qint64 steps = 0;

  private:
    [[noreturn]] static void fail_steps(int line);
};

inline Value Expr::evaluate(Renderer& r) const
{
    r.step(line);
    return eval(r);
}

} // namespace template_engine::detail
