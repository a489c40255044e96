#pragma once

// Fixed sizes of the panel, in pixels (one point each).
namespace WidgetMetrics {

inline constexpr int hostBarHeight = 32; // the panel window's own bar with the edit toggle
inline constexpr int tabBarHeight = 34;  // the "Recents" and "Marked" buttons
inline constexpr int rowHeight = 48;     // one record
inline constexpr int panelWidth = 340;   // the window's width when it opens

} // namespace WidgetMetrics
