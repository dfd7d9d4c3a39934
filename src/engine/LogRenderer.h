#pragma once

#include "LogLine.h"
#include "StyledText.h"

#include <QColor>
#include <QRegularExpression>
#include <QString>

#include <optional>

class PreferenceStore;

// What a render depends on besides the lines.
struct RenderSettings
{
    QString query;
    bool wrapLines = true;
    double fontSize = 13.0;
    bool showDeprecated = true;
    bool showWarning = true;
    bool showNotice = true;
    bool onlyErrors = false;
};

// Filters and styles lines for one render call: the query is compiled once,
// colours are read from the preferences.
class LogRenderer
{
public:
    LogRenderer(const PreferenceStore& preferences, RenderSettings settings);

    bool keeps(const LogLine& line) const;
    StyledLine renderLine(const LogLine& line) const;
    QColor severityColor(LogSeverity severity) const;

    // A count in the user's locale integer format (digit grouping).
    static QString statusCount(qsizetype count);

private:
    const PreferenceStore& m_preferences;
    RenderSettings m_settings;
    std::optional<QRegularExpression> m_queryExpression;
    QString m_lowerQuery;
};
