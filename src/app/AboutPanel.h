#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The standard About panel: the application's icon, name and version, and
// optionally a credits text. One panel, brought forward at each showing.
class AboutPanel final : public QDialog
{
    Q_OBJECT
public:
    // Shows the panel; credits empty: none shown.
    static AboutPanel* showPanel(const QString& credits = QString());
    static AboutPanel* current();

    QString credits() const;

private:
    explicit AboutPanel(QWidget* parent = nullptr);
    void setCredits(const QString& credits);

    QLabel* m_credits;
};
