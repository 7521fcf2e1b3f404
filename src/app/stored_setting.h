#pragma once

class QString;
class QVariant;

// Writes a user setting unless it already holds that value (compared as text, as the settings
// file keeps it). Every write rewrites and syncs the whole file, which a start that changes
// nothing should not pay for.
void storeSetting(const QString& key, const QVariant& value);
