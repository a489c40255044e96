#pragma once

#include <QDateTime>
#include <QString>

// When the moment `time` (seconds since 1970) was, seen from now (or from `now`), comparing
// calendar fields in local time: "2019-3-7  09:05", "3-7  09:05", "2 hours ago", "5 minutes ago".
// Shared by the application's rows and the panel's; empty for a time that is no real moment.
namespace RelativeDate {

QString text(double time);
QString text(double time, const QDateTime& now);

} // namespace RelativeDate
