#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

// A reference into the object list of a keyed archive.
struct PlistUid {
    quint32 value = 0;
    friend bool operator==(PlistUid, PlistUid) = default;
};

// One value of a property list of the kinds binary plists carry for keyed archives.
// Containers share their contents, so copies are cheap; dictionaries keep their key order.
class PlistValue {
public:
    enum class Type { Boolean, Integer, Real, String, Data, Uid, Array, Dictionary };
    using Array = std::vector<PlistValue>;
    using Dictionary = std::vector<std::pair<QString, PlistValue>>;

    PlistValue() = default; // the boolean false

    static PlistValue boolean(bool value);
    static PlistValue integer(qint64 value);
    static PlistValue real(double value);
    static PlistValue string(const QString& value);
    static PlistValue data(const QByteArray& value);
    static PlistValue uid(quint32 value);
    static PlistValue array(Array values);
    static PlistValue dictionary(Dictionary entries);

    Type type() const { return static_cast<Type>(value_.index()); }
    bool is(Type type) const { return this->type() == type; }

    // Each answers the value when of that type, else an empty one.
    bool toBool() const;
    qint64 toInteger() const;
    double toReal() const;
    QString toString() const;
    QByteArray toData() const;
    PlistUid toUid() const;
    const Array& toArray() const;
    const Dictionary& toDictionary() const;

    // The value under `key` of a dictionary; null when absent or not a dictionary.
    const PlistValue* value(const QString& key) const;

    friend bool operator==(const PlistValue& a, const PlistValue& b);

private:
    using Storage = std::variant<bool, qint64, double, QString, QByteArray, PlistUid,
                                 std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>>;
    explicit PlistValue(Storage value) : value_(std::move(value)) {}

    Storage value_{false};
};
