#pragma once

#include "LogTextSelection.h"
#include "StyledText.h"

#include <QMimeData>

// The selected text of a log view for the clipboard, written out only when an
// application asks for it: selecting a million lines copies nothing until a
// paste.
class SelectedTextMimeData final : public QMimeData
{
    Q_OBJECT
public:
    SelectedTextMimeData(StyledText text, const LogTextSelection& selection);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    StyledText m_text;
    LogTextSelection m_selection;
};
