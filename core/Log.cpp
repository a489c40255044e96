/*
 * Defines the logging categories the header declares, each under its dotted category string, which
 * logging rules filter on.
 */
#include "core/Log.h"

Q_LOGGING_CATEGORY(lcCapture, "quillbox.capture")
Q_LOGGING_CATEGORY(lcStore, "quillbox.store")
Q_LOGGING_CATEGORY(lcChannel, "quillbox.channel")
Q_LOGGING_CATEGORY(lcSettings, "quillbox.settings")
Q_LOGGING_CATEGORY(lcPlatform, "quillbox.platform")
Q_LOGGING_CATEGORY(lcShell, "quillbox.shell")
