#pragma once

// A date field's calendar opens in a popup sized for the grid Qt computes from its font alone,
// which the application's look outgrows: its rows then overflow the popup, cutting off the
// weekday names of a six-week month or the last row of days. From now on every date field's
// calendar popup, wherever the field is built, is at least as tall and wide as its navigation
// bar and all of its rows and columns need, in every language and look.
void fitCalendarPopupsEverywhere();
