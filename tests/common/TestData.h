#pragma once

#include <QString>

// Paths of the suite's own data and build products.
namespace TestData {

// tests/data/<name>
QString path(const QString& name);
// The build tree (for executables under test).
QString binaryDir();

} // namespace TestData
