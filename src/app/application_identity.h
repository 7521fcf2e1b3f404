#pragma once

#include <QString>

// Gives the application object its names. They scope every default-constructed QSettings, so
// this runs before any settings object exists.
void nameApplication();

// Applies each "--tovra-qa-profile <directory>" of the command line: settings move to INI
// files under that directory (made absolute and created) and the application property
// "tovraQaProfile" holds it. The last occurrence wins. Returns the directory in force, or an
// empty text when the option was not given.
QString applyQaProfile(int argc, char** argv);

// Desktop file name and the application-wide window icon.
void setApplicationLook();
