#pragma once

#include <QWidget>

class QLineEdit;

// A magnifying glass and a borderless text field on a rounded background of
// the control colour.
class SearchField final : public QWidget
{
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    // Sets the text unless the field already holds it (keeps the cursor).
    void setText(const QString& text);

    // The usual width of the text field; in a narrow window the field gives
    // way down to the width that still shows its whole placeholder.
    QSize sizeHint() const override;

    static constexpr int padding = 6;
    static constexpr int cornerRadius = 6;
    static constexpr int usualFieldWidth = 220;

signals:
    // Every edit made by the user.
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit;
};
