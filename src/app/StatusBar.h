#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class ElidedLabel;
class QLabel;

// The last row of the main window: an icon and the status text (cut at its
// end when it does not fit), and, while a log is open, its path cut in the
// middle at the right end. Both keep their whole text in their tooltip.
class StatusBar final : public QWidget
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void setStatus(const QString& status);
    void setPath(const std::optional<QString>& path);

    // A status naming an error ("erreur" in any case, anywhere) gets the red
    // warning sign; any other the blue information sign.
    static bool isErrorStatus(const QString& status);
    bool showsErrorIcon() const { return m_error; }

    QLabel* statusIcon() const { return m_icon; }
    ElidedLabel* statusText() const { return m_text; }
    QWidget* pathLabel() const { return m_pathGroup; }
    ElidedLabel* pathText() const { return m_path; }

    static constexpr int pathMaximumWidth = 400;
    // The path's text keeps at least this width (or its whole width when
    // shorter), however long the status.
    static constexpr int pathMinimumTextWidth = 240;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();
    void updatePathColor();

    QLabel* m_icon;
    ElidedLabel* m_text;
    QWidget* m_pathGroup;
    ElidedLabel* m_path;
    bool m_error = false;
    bool m_iconShown = false;
};
