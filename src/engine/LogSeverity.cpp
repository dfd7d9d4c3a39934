#include "LogSeverity.h"

#include <QHash>
#include <QVarLengthArray>

namespace LogSeverities {

QString text(LogSeverity severity)
{
    switch (severity) {
    case LogSeverity::fatal:
        return QStringLiteral("fatal");
    case LogSeverity::error:
        return QStringLiteral("error");
    case LogSeverity::warning:
        return QStringLiteral("warning");
    case LogSeverity::notice:
        return QStringLiteral("notice");
    case LogSeverity::deprecated:
        return QStringLiteral("deprecated");
    case LogSeverity::info:
        return QStringLiteral("info");
    case LogSeverity::debug:
        return QStringLiteral("debug");
    case LogSeverity::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<LogSeverity> fromText(const QString& value)
{
    for (LogSeverity severity : all) {
        if (text(severity) == value)
            return severity;
    }
    return std::nullopt;
}

namespace {

struct Rule
{
    QStringView needle;
    LogSeverity result;
};

// The order decides a line that holds several of these.
constexpr Rule rules[] = {
    { u"fatal error", LogSeverity::fatal },
    { u"php fatal", LogSeverity::fatal },
    { u"error", LogSeverity::error },
    { u"php warning", LogSeverity::warning },
    { u"warning", LogSeverity::warning },
    { u"notice", LogSeverity::notice },
    { u"deprecated", LogSeverity::deprecated },
    { u"info", LogSeverity::info },
    { u"debug", LogSeverity::debug },
};

LogSeverity classifyLowered(QStringView lowered)
{
    for (const Rule& rule : rules) {
        if (lowered.contains(rule.needle))
            return rule.result;
    }
    return LogSeverity::unknown;
}

} // namespace

LogSeverity classify(const QString& line)
{
    // Most log lines are ASCII: lower them on the stack. Anything else takes
    // QString's full, locale-independent Unicode lower-casing.
    QVarLengthArray<char16_t, 512> ascii;
    ascii.resize(line.size());
    const char16_t* source = reinterpret_cast<const char16_t*>(line.constData());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = source[i];
        if (c >= 0x80)
            return classifyLowered(line.toLower());
        ascii[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
    }
    return classifyLowered(QStringView(ascii.constData(), ascii.size()));
}

} // namespace LogSeverities

size_t qHash(LogSeverity severity, size_t seed) noexcept
{
    return qHash(LogSeverities::text(severity), seed);
}
