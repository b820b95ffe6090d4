// The template engine's entry points; its stages live in template/: the lexer, the parser, the
// syntax tree with its evaluator and the operations on values, the renderer with its budgets,
// and the values with their printing.

#include "platform/template_engine.h"

#include "platform/template/lexer.h"
#include "platform/template/parser.h"
#include "platform/template/renderer.h"

namespace template_engine {

TemplateError::TemplateError(int line, const QString& detail)
    : platform::ValueError(QStringLiteral("line ") + QString::number(line) + QStringLiteral(": ") + detail),
      _line(line), _detail(detail)
{
}

Template Template::parse(const QString& source)
{
    return Template(detail::parse_document(detail::tokenize(source)));
}

QString Template::render(const Value::Map& context) const
{
    QString out;
    detail::Renderer renderer(context, out);
    renderer.render(_document->body);
    return out;
}

QString Template::render(const QVariantMap& context) const
{
    Value::Map values;
    for (auto it = context.cbegin(); it != context.cend(); ++it)
        values.emplace(it.key(), Value::from_variant(it.value()));
    return render(values);
}

void check(const QString& source)
{
    Template::parse(source);
}

QString render(const QString& source, const QVariantMap& context)
{
    return Template::parse(source).render(context);
}

} // namespace template_engine
