#pragma once

#include <QString>

// Where an area's name is shown: the rail and the header differ in one capital.
enum class AreaPlace { Rail, Header };

// Name of a terminal area in the frame's language; empty for an unknown area.
QString areaTitle(const QString& area, AreaPlace place, const QString& language);
