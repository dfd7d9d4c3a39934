#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// A warning box that does not block: opened over `window` (or on its own
// when there is none yet) and deleted when closed.
class WarningBox
{
public:
    static QMessageBox* open(const QString& title, const QString& text, QWidget* window);
};
