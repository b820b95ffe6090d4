// Feeds arbitrary bytes to the template parser, and renders what parses with a small fixed set
// of values. Anything but a TemplateError (a crash, a sanitizer report, another exception, a
// stack overflow, a hang) is a finding.

#include "platform/template_engine.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const QVariantMap& context()
{
    static const QVariantMap values = [] {
        QVariantMap item;
        item.insert(text("description"), text("Set"));
        item.insert(text("total"), 1.5);
        QVariantMap nested;
        nested.insert(text("a"), 1);
        nested.insert(text("k"), QVariantList{1, text("x")});
        QVariantMap v;
        v.insert(text("s"), text("Grüße € 😀"));
        v.insert(text("n"), 3);
        v.insert(text("f"), 0.3);
        v.insert(text("z"), 0);
        v.insert(text("t"), true);
        v.insert(text("e"), QString());
        v.insert(text("nothing"), QVariant::fromValue(nullptr));
        v.insert(text("lst"), QVariantList{1, 2.5, text("a"), QVariant::fromValue(nullptr), QVariantList{3}});
        v.insert(text("m"), nested);
        v.insert(text("items"), QVariantList{item, item});
        // Loops over the characters of a long text take many steps.
        v.insert(text("long"), QString(100000, QLatin1Char('x')));
        // One expression over a long title: comparisons, searches and printed lists of it do
        // work in proportion to its length.
        v.insert(text("gig_title"), QString(1000000, QLatin1Char('a')));
        QVariantList ten;
        for (int i = 0; i < 10; ++i)
            ten.append(i);
        v.insert(text("ten"), ten);
        return v;
    }();
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const template_engine::Template parsed = template_engine::Template::parse(source);
        // Every template renders, nested loops included: the step and memory budgets of one
        // rendering end runaway loops with a TemplateError, so a hang is a finding too.
        parsed.render(context());
    } catch (const template_engine::TemplateError& error) {
        if (error.line() < 1)
            __builtin_trap();
    }
    return 0;
}
