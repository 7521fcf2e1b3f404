#pragma once

#include <QLatin1String>

// The failure codes a page records when its own read or query fails after a command; a plan's
// target lists those its command may end with.
namespace TovraNative::PageFailure {

inline constexpr QLatin1String dataCatalog("NATIVE_DATA_CATALOG_FAILED");
inline constexpr QLatin1String dataQuery("NATIVE_DATA_QUERY_FAILED");
inline constexpr QLatin1String marketBrief("NATIVE_MARKET_BRIEF_READ_FAILED");
inline constexpr QLatin1String ipoAlternate("NATIVE_IPO_ALTERNATE_READ_FAILED");
inline constexpr QLatin1String ipoCalendar("NATIVE_IPO_CALENDAR_READ_FAILED");
inline constexpr QLatin1String newsCatalog("NATIVE_NEWS_CATALOG_READ_FAILED");
inline constexpr QLatin1String newsRead("NATIVE_NEWS_READ_FAILED");

}  // namespace TovraNative::PageFailure
