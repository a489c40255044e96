/*
 * Implements PlistValue's factory functions, typed accessors, key lookup and equality. Each
 * factory places its value at the variant index that matches the position of its Type enumerator,
 * which is what lets type() cast the index directly. Containers sit behind shared pointers to
 * const, so copies share them. Accessors answer a default for any other type, and equality
 * compares containers by content.
 */
#include "archive/PlistValue.h"

PlistValue PlistValue::boolean(bool value)
{
    // Index 0 is Type::Boolean, and indices 1 to 7 below follow the enum in the same order;
    // changing either order breaks type().
    return PlistValue(Storage(std::in_place_index<0>, value));
}

PlistValue PlistValue::integer(qint64 value)
{
    return PlistValue(Storage(std::in_place_index<1>, value));
}

PlistValue PlistValue::real(double value)
{
    return PlistValue(Storage(std::in_place_index<2>, value));
}

PlistValue PlistValue::string(const QString& value)
{
    return PlistValue(Storage(std::in_place_index<3>, value));
}

PlistValue PlistValue::data(const QByteArray& value)
{
    return PlistValue(Storage(std::in_place_index<4>, value));
}

PlistValue PlistValue::uid(quint32 value)
{
    return PlistValue(Storage(std::in_place_index<5>, PlistUid{value}));
}

PlistValue PlistValue::array(Array values)
{
    return PlistValue(
        Storage(std::in_place_index<6>, std::make_shared<const Array>(std::move(values))));
}

PlistValue PlistValue::dictionary(Dictionary entries)
{
    return PlistValue(
        Storage(std::in_place_index<7>, std::make_shared<const Dictionary>(std::move(entries))));
}

bool PlistValue::toBool() const
{
    const bool* v = std::get_if<bool>(&value_);
    return v && *v;
}

qint64 PlistValue::toInteger() const
{
    const qint64* v = std::get_if<qint64>(&value_);
    return v ? *v : 0;
}

double PlistValue::toReal() const
{
    const double* v = std::get_if<double>(&value_);
    return v ? *v : 0;
}

QString PlistValue::toString() const
{
    const QString* v = std::get_if<QString>(&value_);
    return v ? *v : QString();
}

QByteArray PlistValue::toData() const
{
    const QByteArray* v = std::get_if<QByteArray>(&value_);
    return v ? *v : QByteArray();
}

PlistUid PlistValue::toUid() const
{
    const PlistUid* v = std::get_if<PlistUid>(&value_);
    return v ? *v : PlistUid{};
}

// Non-arrays get a reference to a function-local static empty array, so callers can iterate or
// take size() of any value without a type check.
const PlistValue::Array& PlistValue::toArray() const
{
    static const Array empty;
    const auto* v = std::get_if<std::shared_ptr<const Array>>(&value_);
    return v ? **v : empty;
}

const PlistValue::Dictionary& PlistValue::toDictionary() const
{
    static const Dictionary empty;
    const auto* v = std::get_if<std::shared_ptr<const Dictionary>>(&value_);
    return v ? **v : empty;
}

// Linear scan in key order, so with duplicate keys the first one wins. A non-dictionary scans the
// empty static and gives null.
const PlistValue* PlistValue::value(const QString& key) const
{
    for (const auto& [k, v] : toDictionary()) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

bool operator==(const PlistValue& a, const PlistValue& b)
{
    if (a.type() != b.type()) {
        return false;
    }
    // Containers are compared element by element through toArray and toDictionary, because
    // comparing the variants directly would compare the shared pointers.
    switch (a.type()) {
    case PlistValue::Type::Array:
        return a.toArray() == b.toArray();
    case PlistValue::Type::Dictionary:
        return a.toDictionary() == b.toDictionary();
    case PlistValue::Type::Real: {
        // A NaN equals a NaN, so that a value read back equals the value written.
        const double x = a.toReal();
        const double y = b.toReal();
        // x != x holds only for NaN. Example: 0.0 against -0.0 is true through x == y, and NaN
        // against 1.0 is false.
        return x == y || (x != x && y != y);
    }
    default:
        return a.value_ == b.value_;
    }
}
