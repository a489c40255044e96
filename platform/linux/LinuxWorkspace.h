#pragma once

#include "platform/Workspace.h"

// STUB: being written.
class LinuxWorkspace final : public Workspace {
public:
    std::optional<QString> activeApplicationIdentifier() const override { return QString(); }
    bool isOwnApplicationActive() const override { return false; }
    QIcon iconForApplication(const QString&) const override { return {}; }
    QIcon folderIcon() const override { return {}; }
    QIcon iconForFileType(const QString&) const override { return {}; }
    bool isFilePackage(const QString&) const override { return false; }
    bool openUrl(const QUrl&) override { return false; }
    void revealFiles(const QList<QUrl>&) override {}
    bool launchApplication(const QString&) override { return false; }
};
