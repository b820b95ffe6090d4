/*
 * Builds Values from C++ and QVariant data, and gives them Python's truthiness, str() and repr().
 * Lists and maps are kept through shared pointers to const containers. Printing goes through the
 * header's put_str and put_repr templates with a PlainSink that never stops, unlike the bounded
 * sinks that renderer output and excerpts use.
 */
#include "platform/template_engine.h"

#include "platform/template/printing.h"

#include <QStringList>

#include <limits>

// Value: the values a template works with, and how they print.

namespace template_engine {

using namespace detail;

Value Value::undefined(const QString& hint)
{
    return Value(Data(Undefined{hint}));
}
Value Value::none()
{
    return Value(Data(std::monostate{}));
}
Value Value::boolean(bool value)
{
    return Value(Data(value));
}
Value Value::integer(qint64 value)
{
    return Value(Data(value));
}
Value Value::number(double value)
{
    return Value(Data(value));
}
Value Value::string(const QString& value)
{
    return Value(Data(value));
}
Value Value::list(List items)
{
    // The items are moved into a newly made shared list; shared_list instead takes a list that is
    // already shared.
    return Value(Data(std::make_shared<const List>(std::move(items))));
}
Value Value::shared_list(std::shared_ptr<const List> items)
{
    return Value(Data(std::move(items)));
}
Value Value::map(Map entries)
{
    return Value(Data(std::make_shared<const Map>(std::move(entries))));
}
Value Value::loop(const detail::LoopState* state)
{
    // Only the pointer is kept, so the LoopState must outlive every value made from it.
    return Value(Data(state));
}

Value Value::from_variant(const QVariant& value)
{
    switch (value.typeId()) {
    // An invalid QVariant has UnknownType and is read as None, the same as a null pointer.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return none();
    case QMetaType::Bool:
        return boolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsigned_value = value.toULongLong();
        // An unsigned value above qint64's largest becomes a double and loses digits beyond 2^53.
        // For example, 2^64-1 prints as 1.8446744073709552e+19.
        if (unsigned_value > qulonglong(std::numeric_limits<qint64>::max()))
            return number(double(unsigned_value));
        return integer(qint64(unsigned_value));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::QString:
        return string(value.toString());
    case QMetaType::QChar:
        return string(QString(value.toChar()));
    case QMetaType::QByteArray:
        // The bytes are read as UTF-8.
        return string(QString::fromUtf8(value.toByteArray()));
    case QMetaType::QStringList: {
        List items;
        const QStringList strings = value.toStringList();
        items.reserve(std::size_t(strings.size()));
        for (const QString& s : strings)
            items.push_back(string(s));
        return list(std::move(items));
    }
    case QMetaType::QVariantList: {
        List items;
        const QVariantList variants = value.toList();
        items.reserve(std::size_t(variants.size()));
        // Nested lists and maps are converted recursively, and a ValueError from any level ends
        // the whole conversion.
        for (const QVariant& v : variants)
            items.push_back(from_variant(v));
        return list(std::move(items));
    }
    case QMetaType::QVariantMap: {
        Map entries;
        const QVariantMap variants = value.toMap();
        for (auto it = variants.cbegin(); it != variants.cend(); ++it)
            entries.emplace(it.key(), from_variant(it.value()));
        return map(std::move(entries));
    }
    case QMetaType::QVariantHash: {
        Map entries;
        const QVariantHash variants = value.toHash();
        for (auto it = variants.cbegin(); it != variants.cend(); ++it)
            entries.emplace(it.key(), from_variant(it.value()));
        return map(std::move(entries));
    }
    default:
        // Any other type that QVariant can turn into a string is taken as its text. The rest throw
        // ValueError naming the type.
        if (value.canConvert<QString>())
            return string(value.toString());
        throw platform::ValueError(QStringLiteral("A value of type %1 cannot be used in a template.")
                                       .arg(QString::fromLatin1(value.typeName())));
    }
}

bool Value::truthy() const
{
    switch (kind()) {
    case Kind::Undefined:
    case Kind::None:
        return false;
    case Kind::Bool:
        return as_bool();
    case Kind::Int:
        return as_int() != 0;
    case Kind::Float:
        // Any nonzero number is true, including -0.0 as false since it compares equal to 0.0.
        return as_float() != 0.0; // NaN is true, as in Python
    case Kind::String:
        return !as_string().isEmpty();
    case Kind::List:
        return !as_list().empty();
    case Kind::Map:
        return !as_map().empty();
    case Kind::Loop:
        return true;
    }
    // Reached only for a kind outside the enum.
    return false;
}

void Value::append_to(QString& out) const
{
    // The output has no length bound, so a value is printed in full however large it is.
    PlainSink sink{out};
    put_str(sink, *this);
}

void Value::append_repr_to(QString& out) const
{
    PlainSink sink{out};
    put_repr(sink, *this);
}

QString Value::to_string() const
{
    QString out;
    append_to(out);
    return out;
}

QString Value::repr() const
{
    QString out;
    append_repr_to(out);
    return out;
}

} // namespace template_engine
