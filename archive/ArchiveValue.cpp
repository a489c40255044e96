/*
 * Builds ArchiveValue instances through factories that place each payload at a fixed variant
 * index, and reads them back through accessors that fall back to an empty value when the kind does
 * not match. The in_place_index numbers follow the Storage order, which kind() casts straight to
 * Kind, so index 1 is String and 7 is Object.
 */
#include "archive/ArchiveValue.h"

ArchiveValue ArchiveValue::string(const QString& value, bool isMutable)
{
    // Only string and array keep the isMutable flag; every other factory passes false.
    return ArchiveValue(Storage(std::in_place_index<1>, value), isMutable);
}

ArchiveValue ArchiveValue::boolean(bool value)
{
    return ArchiveValue(Storage(std::in_place_index<2>, value), false);
}

ArchiveValue ArchiveValue::integer(qint64 value)
{
    return ArchiveValue(Storage(std::in_place_index<3>, value), false);
}

ArchiveValue ArchiveValue::real(double value)
{
    return ArchiveValue(Storage(std::in_place_index<4>, value), false);
}

ArchiveValue ArchiveValue::data(const QByteArray& value)
{
    return ArchiveValue(Storage(std::in_place_index<5>, value), false);
}

ArchiveValue ArchiveValue::array(Array elements, bool isMutable)
{
    return ArchiveValue(
        Storage(std::in_place_index<6>, std::make_shared<const Array>(std::move(elements))),
        isMutable);
}

ArchiveValue ArchiveValue::object(std::shared_ptr<const ArchiveObject> object)
{
    return ArchiveValue(Storage(std::in_place_index<7>, std::move(object)), false);
}

QString ArchiveValue::toString() const
{
    const QString* v = std::get_if<QString>(&value_);
    return v ? *v : QString();
}

bool ArchiveValue::toBool() const
{
    const bool* v = std::get_if<bool>(&value_);
    return v && *v;
}

qint64 ArchiveValue::toInteger() const
{
    const qint64* v = std::get_if<qint64>(&value_);
    return v ? *v : 0;
}

double ArchiveValue::toReal() const
{
    const double* v = std::get_if<double>(&value_);
    return v ? *v : 0;
}

QByteArray ArchiveValue::toData() const
{
    const QByteArray* v = std::get_if<QByteArray>(&value_);
    return v ? *v : QByteArray();
}

const ArchiveValue::Array& ArchiveValue::toArray() const
{
    // A static empty vector keeps the returned reference valid when the value is not an array or
    // holds a null pointer.
    static const Array empty;
    const auto* v = std::get_if<std::shared_ptr<const Array>>(&value_);
    return v && *v ? **v : empty;
}

std::shared_ptr<const ArchiveObject> ArchiveValue::toObject() const
{
    const auto* v = std::get_if<std::shared_ptr<const ArchiveObject>>(&value_);
    return v ? *v : nullptr;
}

const ArchiveField* ArchiveObject::field(const QString& key) const
{
    // A linear scan in encoding order; with repeated keys the first one wins.
    for (const ArchiveField& f : fields) {
        if (f.key == key) {
            return &f;
        }
    }
    return nullptr;
}
