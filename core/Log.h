#pragma once

#include <QLoggingCategory>

// One logging category per subsystem.
Q_DECLARE_LOGGING_CATEGORY(lcCapture)  // "quillbox.capture": watcher, parser, gate
Q_DECLARE_LOGGING_CATEGORY(lcStore)    // "quillbox.store": history store, policy, data files
Q_DECLARE_LOGGING_CATEGORY(lcChannel)  // "quillbox.channel": message channel
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "quillbox.settings"
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // "quillbox.platform": clipboard, workspace, bus
Q_DECLARE_LOGGING_CATEGORY(lcShell)    // "quillbox.shell"
