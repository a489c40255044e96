#pragma once

#include <QSettings>

#include <memory>

// The widget's own user defaults, apart from the application's: the file "QuillboxExtension"
// in the organisation's configuration folder.
namespace WidgetDefaults {

inline constexpr const char* indexKey = "com.defaults.index";
inline constexpr const char* heightKey = "com.defaults.height";

std::unique_ptr<QSettings> make();

} // namespace WidgetDefaults
