#pragma once

#include <QIcon>
#include <QString>

#include <optional>

// The summary of a record that crosses to the widget in channel messages.
class PBContent_Extension {
public:
    std::optional<QString> desc;
    std::optional<QString> app;
    double date = 0;
    std::optional<QString> uuid;
    bool marked = false;

    // Derived on first use (not archived): the source application's icon.
    QIcon icon() const;

    // Equal in every archived field.
    bool sameSummary(const PBContent_Extension& other) const
    {
        return desc == other.desc && app == other.app && date == other.date && uuid == other.uuid &&
               marked == other.marked;
    }

private:
    mutable std::optional<QIcon> icon_;
};
