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

// Desktop file name, the application-wide window icon and the interface font.
void setApplicationLook();

// The interface font (14 pixels): the platform's family, then the Noto Sans CJK face of the
// kit's language (Traditional for "tw", Simplified otherwise). Set before the window is built:
// widgets built before it keep the platform's smaller font until a theme change sets it again.
// Each theme change and each language change sets it too. True when the font changed.
bool setInterfaceFont();
