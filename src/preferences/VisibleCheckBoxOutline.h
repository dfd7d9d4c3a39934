#pragma once

#include <QObject>

class QCheckBox;

// Keeps a check box's square visible on the preferences' boxes, which are
// filled with the base colour: the style outlines the square in a shade of
// the window colour, which all but vanishes on a dark base. The outline is
// made from the text and base colours instead, and made again whenever the
// palette changes (a new theme while the program runs). Owned by the box.
class VisibleCheckBoxOutline final : public QObject
{
    Q_OBJECT
public:
    static void install(QCheckBox* checkBox);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit VisibleCheckBoxOutline(QCheckBox* checkBox);
    void apply();

    QCheckBox* m_checkBox;
};
