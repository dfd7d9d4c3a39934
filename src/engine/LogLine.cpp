#include "LogLine.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#include <array>

namespace {

// A random (version 4) UUID. QUuid::createUuid asks the system for every id;
// a file opens with tens of thousands of lines, so each thread draws from its
// own generator, seeded from the system, a block of words at a time.
QUuid randomUuid()
{
    struct Pool
    {
        QRandomGenerator generator = QRandomGenerator::securelySeeded();
        std::array<quint32, 1024> words;
        size_t next = words.size();
    };
    thread_local Pool pool;
    if (pool.next + 4 > pool.words.size()) {
        pool.generator.fillRange(pool.words.data(), static_cast<qsizetype>(pool.words.size()));
        pool.next = 0;
    }
    const quint32* w = pool.words.data() + pool.next;
    pool.next += 4;
    const auto byte = [](quint32 word, int index) { return static_cast<uchar>(word >> (8 * index)); };
    return QUuid(w[0], static_cast<ushort>(w[1]),
        static_cast<ushort>(((w[1] >> 16) & 0x0FFF) | 0x4000), // version 4
        static_cast<uchar>((byte(w[2], 0) & 0x3F) | 0x80), // RFC 4122 variant
        byte(w[2], 1), byte(w[2], 2), byte(w[2], 3), byte(w[3], 0), byte(w[3], 1), byte(w[3], 2), byte(w[3], 3));
}

} // namespace

LogLine::LogLine(qint64 number, QString text)
    : m_id(randomUuid())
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
