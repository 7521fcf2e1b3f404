#pragma once

#include <QString>

// A status line's text and when it was last set, as a place in one sequence that every status
// line of the program shares: of two lines, the one set later holds the later place, also when
// both were set within the same millisecond or to the text they already had. Every assignment
// of a text counts as a setting, clearing too; a copy keeps the place of the setting it copies,
// so a status put back is not set anew.
class StatusText {
public:
    StatusText& operator=(const QString& text);
    void clear() { *this = QString(); }
    // The same setting said in another language: the text changes, its place stays.
    void sayInLanguage(const QString& text) { value = text; }

    const QString& text() const { return value; }
    operator const QString&() const { return value; }
    bool isEmpty() const { return value.isEmpty(); }
    // The place of the last setting; 0 before the first.
    quint64 order() const { return setAt; }

    friend bool operator==(const StatusText& status, const QString& text) { return status.value == text; }

private:
    QString value;
    quint64 setAt = 0;
};
