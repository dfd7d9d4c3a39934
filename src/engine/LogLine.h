#pragma once

#include "AppendOnlyList.h"
#include "LogSeverity.h"

#include <QString>
#include <QUuid>

// One line as shown: immutable, classified once when built.
class LogLine
{
public:
    LogLine(qint64 number, QString text);

    const QUuid& id() const { return m_id; }
    qint64 number() const { return m_number; }
    const QString& text() const { return m_text; }
    LogSeverity severity() const { return m_severity; }

    friend bool operator==(const LogLine& a, const LogLine& b);

private:
    QUuid m_id;
    qint64 m_number;
    QString m_text;
    LogSeverity m_severity;
};

size_t qHash(const LogLine& line, size_t seed = 0) noexcept;

// Every line read, in order: shared by its copies, appended to in place.
using LogLines = AppendOnlyList<LogLine>;
