#include "StyledText.h"

#include <algorithm>

StyledText::StyledText()
    : m_storage(std::make_shared<Storage>())
{
}

StyledText::StyledText(double fontSize, bool wrapLines)
    : m_storage(std::make_shared<Storage>())
    , m_fontSize(fontSize)
    , m_wrapLines(wrapLines)
{
}

StyledText StyledText::appended(std::vector<StyledLine> more) const
{
    StyledText result = *this;
    if (more.empty())
        return result;
    const auto count = static_cast<size_t>(m_count);
    if (m_storage->lines.size() != count) {
        // Another copy has already grown this storage: branch with our prefix.
        auto branch = std::make_shared<Storage>();
        branch->lines.assign(m_storage->lines.begin(), m_storage->lines.begin() + m_count);
        branch->lineFeedsUpTo.assign(m_storage->lineFeedsUpTo.begin(), m_storage->lineFeedsUpTo.begin() + m_count);
        result.m_storage = std::move(branch);
    }
    // Growing in place is safe: every other copy only reads its own prefix.
    Storage& storage = *result.m_storage;
    qsizetype lineFeeds = storage.lineFeedsUpTo.empty() ? 0 : storage.lineFeedsUpTo.back();
    for (StyledLine& line : more) {
        // indexOf is vectorised; a rendered line holds one LF, at its end.
        for (qsizetype at = line.text.indexOf(u'\n'); at >= 0; at = line.text.indexOf(u'\n', at + 1))
            ++lineFeeds;
        storage.lineFeedsUpTo.push_back(lineFeeds);
        storage.lines.push_back(std::move(line));
    }
    result.m_count = static_cast<qsizetype>(storage.lines.size());
    return result;
}

bool StyledText::extends(const StyledText& older) const
{
    return m_storage == older.m_storage && m_count >= older.m_count && m_fontSize == older.m_fontSize
        && m_wrapLines == older.m_wrapLines;
}

qsizetype StyledText::lineFeedCount() const
{
    return m_count == 0 ? 0 : m_storage->lineFeedsUpTo[static_cast<size_t>(m_count - 1)];
}

QString StyledText::toPlainText() const
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < m_count; ++i)
        length += line(i).text.size();
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < m_count; ++i)
        text += line(i).text;
    return text;
}
