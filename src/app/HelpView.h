#pragma once

#include <QDate>
#include <QScrollArea>
#include <QString>

class QLabel;

// The help page: header, help text, credits with the support link, and the
// rights footnote with the current year.
class HelpView final : public QScrollArea
{
    Q_OBJECT
public:
    explicit HelpView(QWidget* parent = nullptr);

    static QString title();
    static QString helpText();
    static QString footnote(const QDate& today);

    QLabel* linkLabel() const { return m_link; }
    QLabel* footnoteLabel() const { return m_footnote; }

    static constexpr int minimumWidth = 560;
    static constexpr int minimumHeight = 420;

private:
    QLabel* m_link = nullptr;
    QLabel* m_footnote = nullptr;
};
