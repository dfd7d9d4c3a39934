/*
 * Offers a log view's selection only as plain text, and builds that text from the styled text and
 * the selection each time an application asks for it.
 */
#include "SelectedTextMimeData.h"

using namespace Qt::StringLiterals;

SelectedTextMimeData::SelectedTextMimeData(StyledText text, const LogTextSelection& selection)
    : m_text(std::move(text))
    , m_selection(selection)
{ }

QStringList SelectedTextMimeData::formats() const
{
    return { u"text/plain"_s };
}

bool SelectedTextMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == u"text/plain"_s;
}

QVariant SelectedTextMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType != u"text/plain"_s)
        return {};
    const QString text = m_selection.text(m_text);
    // A caller asking for raw bytes gets the text as UTF-8; any other requested type gets the
    // QString.
    if (type.id() == QMetaType::QByteArray)
        return text.toUtf8();
    return text;
}
