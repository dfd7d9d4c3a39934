#pragma once

#include "StyledText.h"

#include <QPlainTextEdit>

#include <optional>

class LogDocumentLayout;

// The rendered log: read-only, selectable, scrolling. Each update hands it the
// whole text; a little later (once per turn of the event loop, the latest
// text winning) it shows that text and scrolls to the end. A text that only
// adds lines to the one shown is appended, which shows the same result.
class LogTextView final : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LogTextView(QWidget* parent = nullptr);

    // All three inputs, as the window hands them over at every refresh.
    void updateView(const StyledText& text, bool wrapped, double fontSize);

    void setWrapped(bool wrapped);
    bool isWrapped() const { return m_wrapped; }
    void setFontSize(double fontSize);
    double fontSize() const { return m_fontSize; }
    // Queues the replacement of the text and the scroll to the end.
    void setText(const StyledText& text);

    const StyledText& shownText() const { return m_shown; }
    bool hasPendingText() const { return m_pending.has_value(); }
    // Applies a queued text now instead of on the next turn of the event loop.
    void applyPendingText();

    static constexpr int horizontalInset = 8;
    static constexpr int verticalInset = 10;
    static constexpr int lineFragmentPadding = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void replaceText(const StyledText& text);
    void appendLines(const StyledText& text, qsizetype from);
    void applyFont(double pointSize);
    void scrollToEnd();

    LogDocumentLayout* m_layout = nullptr;
    StyledText m_shown;
    std::optional<StyledText> m_pending;
    bool m_wrapped = true;
    double m_fontSize = 13.0;
};
