#include "widget/WidgetLog.h"

// Defines the panel's logging category that the header declares.
Q_LOGGING_CATEGORY(lcWidget, "quillbox.widget")
