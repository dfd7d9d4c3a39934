/*
 * Returns the program's fixed names, support address, credits line and the settings key of the
 * update feed, each built as a new QString at every call.
 */
#include "AppInfo.h"

using namespace Qt::StringLiterals;

#ifndef FERROWICK_VERSION
// Fallback when the build passes no FERROWICK_VERSION, so version() still returns a string.
#define FERROWICK_VERSION "0.0.0"
#endif

QString AppInfo::applicationName()
{
    return QStringLiteral("Ferrowick");
}

QString AppInfo::version()
{
    return QStringLiteral(FERROWICK_VERSION);
}

QString AppInfo::makerName()
{
    return QStringLiteral("Atelier Ferrowick");
}

QString AppInfo::developerName()
{
    return QStringLiteral("Équipe Ferrowick");
}

QString AppInfo::supportUrl()
{
    return QStringLiteral("https://ferrowick.example.org/support");
}

QString AppInfo::developerLine()
{
    return makerName() + u" / "_s + developerName();
}

QString AppInfo::updateFeedKey()
{
    return QStringLiteral("updates.feedURL");
}
