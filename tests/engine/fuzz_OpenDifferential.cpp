// Differential check of the open's one-pass decode and split against the
// plain way: Qt's UTF-8 decoder (QString::fromUtf8) on the bytes (ICU's decoder where the bytes are
// ill-formed: both replace a maximal ill-formed subpart by one U+FFFD, which
// Qt's does not; and a leading byte order mark is kept as the character it
// is, which Qt's drops), split by the same terminators, a LogLine built from each
// line's own copy. Random inputs, mostly non-ASCII; some go through a real
// file and the open's read, whole or from a start inside the input (the
// plain way then keeps the characters that ICU decodes from bytes at or after
// the start). Usage: fuzz_OpenDifferential [COUNT [SEED]].

#include "LocalTail.h"
#include "LogViewModel.h"
#include "TextLines.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Pieces that logs hold, with every terminator and the characters whose
// case mapping changes their length or differs by context.
const QList<QByteArray>& pieces()
{
    static const QList<QByteArray> list {
        "PHP Warning: ",
        "PHP Fatal error: ",
        "PHP Notice: ",
        "Deprecated: ",
        "[13-Dec-2026 10:00:01 UTC] ",
        "Array\n(\n    [0] => x\n)\n",
        "ERROR ",
        "debug ",
        "info ",
        "word ",
        "0123456789",
        " ",
        "\t",
        QByteArray("\0", 1),
        "\n",
        "\r",
        "\r\n",
        "\xC2\x85",
        "\xE2\x80\xA8",
        "\xE2\x80\xA9",
        "\xC3\xA9",
        "\xC3\x89",
        "\xC4\xB0",
        "\xC4\xB1",
        "\xC3\x9F",
        "\xE1\xBA\x9E",
        "\xC7\x85",
        "\xCE\xA3",
        "\xCF\x82",
        "\xD0\x96",
        "\xD0\xB6",
        "\xD0\x9F\xD0\xA0\xD0\x98",
        "\xE4\xB8\xAD\xE6\x96\x87",
        "\xF0\x9F\x98\x80",
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
        "e\xCC\x81",
        "\xEF\xBB\xBF",
        "\xEF\xBF\xBD",
        "\xEF\xB7\x90",
        "\xE2\x84\xAA",
        "\xE1\xBE\x88",
        "\xEF\xAC\x80",
    };
    return list;
}

QByteArray randomInput(QRandomGenerator& random)
{
    QByteArray bytes;
    // Mostly short inputs; some long enough for the vector paths' blocks.
    const int pieceCount = random.bounded(100) < 90 ? random.bounded(12) : random.bounded(400);
    for (int i = 0; i < pieceCount; ++i) {
        const int kind = random.bounded(100);
        if (kind < 8) {
            bytes += char(random.bounded(256)); // any byte: ill-formed now and then
        } else if (kind < 16) {
            bytes += QByteArray(random.bounded(1, 40), char('a' + random.bounded(26)));
        } else {
            const QList<QByteArray>& list = pieces();
            bytes += list.at(random.bounded(list.size()));
        }
    }
    if (random.bounded(4) == 0 && !bytes.isEmpty())
        bytes.chop(random.bounded(1, std::min<int>(4, int(bytes.size())) + 1)); // may cut a sequence
    return bytes;
}

class IcuUtf8
{
public:
    IcuUtf8()
    {
        UErrorCode error = U_ZERO_ERROR;
        m_converter = ucnv_open("UTF-8", &error);
        if (U_FAILURE(error))
            qFatal("ICU has no UTF-8 converter");
    }
    ~IcuUtf8() { ucnv_close(m_converter); }
    IcuUtf8(const IcuUtf8&) = delete;
    IcuUtf8& operator=(const IcuUtf8&) = delete;

    QString decode(const QByteArray& bytes)
    {
        QString text(bytes.size() + 1, Qt::Uninitialized);
        UErrorCode error = U_ZERO_ERROR;
        ucnv_reset(m_converter);
        const int32_t size = ucnv_toUChars(m_converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
            bytes.constData(), int32_t(bytes.size()), &error);
        if (U_FAILURE(error))
            qFatal("ICU could not decode");
        text.truncate(size);
        return text;
    }

    // The units decoded from the sequences that start at `start` or after it.
    QString decodeFrom(const QByteArray& bytes, qsizetype start)
    {
        QString text(bytes.size() + 1, Qt::Uninitialized);
        QList<int32_t> offsets(text.size());
        auto* target = reinterpret_cast<UChar*>(text.data());
        const char* source = bytes.constData();
        UErrorCode error = U_ZERO_ERROR;
        ucnv_reset(m_converter);
        ucnv_toUnicode(
            m_converter, &target, target + text.size(), &source, source + bytes.size(), offsets.data(), true, &error);
        if (U_FAILURE(error))
            qFatal("ICU could not decode");
        const qsizetype size = target - reinterpret_cast<UChar*>(text.data());
        qsizetype first = 0;
        while (first < size && offsets.at(first) < start)
            ++first;
        return text.sliced(first, size - first);
    }

private:
    UConverter* m_converter = nullptr;
};

// The plain way.
struct PlainLine
{
    QString text;
    LogSeverity severity;
};

QList<PlainLine> splitPlainly(const QString& text)
{
    QList<PlainLine> lines;
    TextLines::forEachLine(text, [&](QStringView line) {
        const QString own(line.data(), line.size());
        lines.append({ own, LogLine(1, own).severity() });
    });
    return lines;
}

QList<PlainLine> plainLines(const QByteArray& bytes, IcuUtf8& icu)
{
    QStringDecoder utf8(
        QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        text = icu.decode(bytes);
    return splitPlainly(text);
}

QString hex(const QByteArray& bytes)
{
    constexpr qsizetype shown = 200; // of a long line, its start
    return QString::fromLatin1(bytes.first(std::min(shown, bytes.size())).toHex(' '))
        + (bytes.size() > shown ? u" … (%1 bytes)"_s.arg(bytes.size()) : QString());
}

// Compares `lines`, numbered from `first`, with the plain way; says what
// differs on standard error.
template <typename Lines>
bool agree(const Lines& lines, const QList<PlainLine>& plain, const QByteArray& input, qint64 first = 1)
{
    bool same = qsizetype(lines.size()) == plain.size();
    for (qsizetype i = 0; same && i < plain.size(); ++i) {
        const LogLine& line = lines.at(i);
        same = line.text() == plain.at(i).text && line.text().size() == plain.at(i).text.size()
            && line.severity() == plain.at(i).severity && line.number() == first + i;
    }
    if (!same) {
        std::fprintf(stderr, "MISMATCH for input: %s\n", qPrintable(hex(input)));
        for (const LogLine& line : lines)
            std::fprintf(stderr, "  shown %lld %s: %s\n", static_cast<long long>(line.number()),
                qPrintable(LogSeverities::text(line.severity())), qPrintable(hex(line.text().toUtf8())));
        for (const PlainLine& line : plain)
            std::fprintf(stderr, "  plain %s: %s\n", qPrintable(LogSeverities::text(line.severity)),
                qPrintable(hex(line.text.toUtf8())));
    }
    return same;
}

void writeFile(const QString& path, const QByteArray& bytes, const QByteArray& more)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || file.write(more) != more.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    const qint64 count = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 100'000;
    const quint32 seed
        = argc > 2 ? quint32(std::strtoul(argv[2], nullptr, 10)) : QRandomGenerator::system()->generate();
    std::printf("inputs: %lld, seed: %u\n", static_cast<long long>(count), seed);
    std::fflush(stdout);
    QRandomGenerator random(seed);
    IcuUtf8 icu;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u"input.log"_s);
    qint64 throughFiles = 0;
    qint64 fromInside = 0;
    for (qint64 n = 0; n < count; ++n) {
        const QByteArray input = randomInput(random);
        const QList<PlainLine> plain = plainLines(input, icu);

        QList<LogLine> fast;
        qint64 number = 0;
        TextLines::forEachDecodedLine(input, [&](QString&& line) { fast.append(LogLine(++number, std::move(line))); });
        if (!agree(fast, plain, input))
            return 1;

        if (n % 64 == 0) { // the open's own read of a real file
            writeFile(path, input, {});
            const LocalTail tail = LogViewModel::readLocalTail(path);
            // The start of a character cut by the end is held for its rest.
            const QByteArray shown = input.chopped(tail.unfinished.size());
            if (!tail.complete || !input.endsWith(tail.unfinished) || !agree(tail.lines, plainLines(shown, icu), input))
                return 1;
            // No more than one character, which the end cuts.
            const QString held = tail.unfinished.isEmpty() ? QString() : u"\uFFFD"_s;
            if (TextLines::decodeUtf8(input) != TextLines::decodeUtf8(shown) + held) {
                std::fprintf(stderr, "WRONG HELD END for input: %s\n", qPrintable(hex(input)));
                return 1;
            }
            ++throughFiles;
        }

        if (n % 2048 == 1 && !input.isEmpty()) {
            // The last 2 MiB start `start` bytes into the input; a line of
            // ASCII follows it.
            const qsizetype start = random.bounded(1, int(input.size()) + 1);
            const qsizetype fillerSize = qsizetype(LogViewModel::initialReadBytes) - input.size() + start;
            writeFile(path, input, '\n' + QByteArray(fillerSize - 1, 'f'));
            const LocalTail tail = LogViewModel::readLocalTail(path);
            QList<PlainLine> fromStart = splitPlainly(icu.decodeFrom(input, start) + u'\n');
            const QString fillerLine(fillerSize - 1, u'f');
            fromStart.append({ fillerLine, LogLine(1, fillerLine).severity() });
            if (!tail.complete || tail.lines.isEmpty()
                || !agree(tail.lines, fromStart, input, tail.lines.constFirst().number())) {
                std::fprintf(stderr, "  (read from byte %lld)\n", static_cast<long long>(start));
                return 1;
            }
            ++fromInside;
        }
    }
    std::printf("all %lld inputs agree (%lld through a file, %lld opened from inside)\n", static_cast<long long>(count),
        static_cast<long long>(throughFiles), static_cast<long long>(fromInside));
    return 0;
}
