#pragma once

class QString;

// Month grids, a date field's calendar popup and every other one, name their months and
// weekdays in the interface language, whatever the machine's locale: the locale of "cn" is
// Chinese (China), of "tw" Chinese (Taiwan), of "en" English (United States). Each grid keeps
// the first weekday it was built with. A grid inside a widget given a locale of its own (a
// page whose texts are Chinese in every language) takes that widget's locale.
//
// Called by the kit's language setting: it shows every grid already built in `language` and,
// from then on, each grid as it is first polished, wherever it is built.
void showCalendarsInLanguage(const QString& language);
