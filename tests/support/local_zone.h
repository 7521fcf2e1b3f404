#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <ctime>

// Sets the process's local time zone from a POSIX TZ text (no zone database needed) for the
// life of the object, then puts the previous one back.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
        : hadZone(qEnvironmentVariableIsSet("TZ")), previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (hadZone)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

    // A zone whose calendar day differs from UTC's now, whatever the machine's own zone: twelve
    // hours behind UTC before 11:00 UTC, fourteen ahead from then on. The days stay apart for an
    // hour at least, or until midnight UTC when that comes first.
    static const char* awayFromUtcToday()
    {
        return QDateTime::currentDateTimeUtc().time().hour() < 11 ? "<-12>12" : "<+14>-14";
    }

private:
    bool hadZone;
    QByteArray previous;
};
