#include "LogLine.h"

#include <QHashFunctions>

LogLine::LogLine(qint64 number, QString text)
    : m_id(QUuid::createUuid())
    , m_number(number)
    , m_text(std::move(text))
    , m_severity(LogSeverities::classify(m_text))
{
}

bool operator==(const LogLine& a, const LogLine& b)
{
    return a.m_id == b.m_id && a.m_number == b.m_number && a.m_text == b.m_text && a.m_severity == b.m_severity;
}

size_t qHash(const LogLine& line, size_t seed) noexcept
{
    return qHashMulti(seed, line.id(), line.number(), line.text(), LogSeverities::text(line.severity()));
}
