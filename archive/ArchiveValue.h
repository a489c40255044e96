#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>
#include <vector>

struct ArchiveObject;

// A value in a keyed archive: nil, a string (NSString, NSMutableString), a number (NSNumber
// holding a boolean, an integer or a double), data, an array (NSArray, NSMutableArray) or an
// object of a named class with ordered fields.
class ArchiveValue {
public:
    enum class Kind { Nil, String, Boolean, Integer, Real, Data, Array, Object };
    using Array = std::vector<ArchiveValue>;

    ArchiveValue() = default; // nil

    static ArchiveValue string(const QString& value, bool isMutable = false);
    static ArchiveValue boolean(bool value);
    static ArchiveValue integer(qint64 value);
    static ArchiveValue real(double value);
    static ArchiveValue data(const QByteArray& value);
    static ArchiveValue array(Array elements, bool isMutable = false);
    static ArchiveValue object(std::shared_ptr<const ArchiveObject> object);

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool is(Kind kind) const { return this->kind() == kind; }
    // NSMutableString or NSMutableArray rather than the immutable class.
    bool isMutable() const { return mutable_; }

    // Each answers the value when of that kind, else an empty one.
    QString toString() const;
    bool toBool() const;
    qint64 toInteger() const;
    double toReal() const;
    QByteArray toData() const;
    const Array& toArray() const;
    std::shared_ptr<const ArchiveObject> toObject() const;

private:
    using Storage =
        std::variant<std::monostate, QString, bool, qint64, double, QByteArray,
                     std::shared_ptr<const Array>, std::shared_ptr<const ArchiveObject>>;
    ArchiveValue(Storage value, bool isMutable) : value_(std::move(value)), mutable_(isMutable) {}

    Storage value_;
    bool mutable_ = false;
};

// One key of an object. An inlined value (a boolean, integer, double, data or string, as
// encodeBool:/encodeInt:/encodeDouble:/encodeBytes: write them) sits in the object's
// dictionary itself; every other value is an object of its own, referenced by UID.
struct ArchiveField {
    QString key;
    ArchiveValue value;
    bool inlined = false;
};

// An object of a class the archive names: its class chain (may be empty: a class record
// without "$classes") and its fields in encoding order.
struct ArchiveObject {
    QString className;
    QStringList classes;
    std::vector<ArchiveField> fields;

    // The field under `key`, or null.
    const ArchiveField* field(const QString& key) const;
};
