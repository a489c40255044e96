#include "tests/common/TestData.h"

namespace TestData {

QString path(const QString& name)
{
    return QStringLiteral(QUILLBOX_TEST_DATA "/") + name;
}

QString binaryDir()
{
    return QStringLiteral(QUILLBOX_BINARY_DIR);
}

} // namespace TestData
