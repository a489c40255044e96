#pragma once

#include <QList>

#include <memory>

class PBContent;

// Records are shared by reference; lists hold and compare them by identity.
using ContentPtr = std::shared_ptr<PBContent>;
using ContentList = QList<ContentPtr>;
