#pragma once

#include <QDate>
#include <QScrollArea>
#include <QString>

class QAction;
class QLabel;

// The help page: header, help text, credits with the support link, and the
// rights footnote with the current year.
class HelpView final : public QScrollArea
{
    Q_OBJECT
public:
    // The shortcuts the help text names, as this platform writes them.
    struct Shortcuts
    {
        QString openLog;
        QString preferences;
    };
    // The main shortcut of each menu action.
    static Shortcuts shortcutsOf(const QAction& openLog, const QAction& preferences);

    explicit HelpView(const Shortcuts& shortcuts, QWidget* parent = nullptr);

    static QString title();
    static QString helpText(const Shortcuts& shortcuts);
    static QString footnote(const QDate& today);

    QLabel* linkLabel() const { return m_link; }
    QLabel* footnoteLabel() const { return m_footnote; }

    static constexpr int minimumWidth = 560;
    static constexpr int minimumHeight = 420;

private:
    QLabel* m_link = nullptr;
    QLabel* m_footnote = nullptr;
};
