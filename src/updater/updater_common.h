#pragma once

#include <QString>

// Shared by the update control and the start-up hooks.

// The updater's working directory, created on each call: the QA profile directory or the
// application's local data directory, followed by "/updates".
QString cacheDir();

// The text of the current interface language, the kit's, taken on every call. Not the saved
// setting: another running instance may have written its own language there.
// Argument order: Simplified Chinese, English, Traditional Chinese.
QString updateText(const char* simplified, const char* english, const char* traditional);
