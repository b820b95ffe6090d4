// The template engine's entry points; its stages live in template/: the lexer, the parser, the
// syntax tree with its evaluator and the operations on values, the renderer with its budgets,
// and the values with their printing.

#include "platform/template_engine.h"

#include "platform/template/lexer.h"
#include "platform/template/parser.h"
#include "platform/template/renderer.h"

#include <algorithm>

namespace template_engine {

TemplateError::TemplateError(int line, const QString& detail)
    : platform::ValueError(QStringLiteral("line ") + QString::number(line) + QStringLiteral(": ") + detail),
      _line(line), _detail(detail)
{
}

OutputLimitError::OutputLimitError(int line, qsizetype limit)
    : TemplateError(line, limit % (1024 * 1024) == 0
                              ? QStringLiteral("the text grows beyond %1 MB").arg(limit / (1024 * 1024))
                              : QStringLiteral("the text grows beyond %1 characters").arg(limit)),
      _limit(limit)
{
}

Template Template::parse(const QString& source)
{
    return Template(detail::parse_document(detail::tokenize(source)));
}

QString Template::render(const Value::Map& context, qsizetype max_output) const
{
    QString out;
    detail::Renderer renderer(context, out, std::clamp<qsizetype>(max_output, 0, MAX_OUTPUT));
    renderer.render(_document->body);
    return out;
}

QString Template::render(const QVariantMap& context, qsizetype max_output) const
{
    Value::Map values;
    for (auto it = context.cbegin(); it != context.cend(); ++it)
        values.emplace(it.key(), Value::from_variant(it.value()));
    return render(values, max_output);
}

void check(const QString& source)
{
    Template::parse(source);
}

QString render(const QString& source, const QVariantMap& context, qsizetype max_output)
{
    return Template::parse(source).render(context, max_output);
}

} // namespace template_engine
