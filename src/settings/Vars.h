// Program-wide constants.
#pragma once

#include <QString>

inline const QString ProductName = QStringLiteral("Volnar");
inline const QString ProductVersion = QStringLiteral("1.5.3");
inline constexpr int BuildNumber = 91;
// Number of command items appended after the stations at every fill of the station list.
inline constexpr int ToolsItemCount = 6;
// The name of the single-instance lock: a second start finds it held and ends.
inline const QString InstanceMutexName = QStringLiteral("RezApp");
