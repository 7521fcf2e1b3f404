#pragma once

// Date fields show their dates in one form, 2026-12-17 (followed by the time, 09:30, in a field
// that shows one), in every interface language and whatever the machine's locale: a field left
// to the locale would show "17 Dec 2026" beside the others. From now on every date field of the
// application takes that form when it is first polished, wherever it is built: a page, a
// dialog, a form built later. A time field alone is left as it is.
void showDatesInOneFormEverywhere();
