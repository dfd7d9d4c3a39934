/*
 * Creates, opens and returns a self-deleting warning box with a single OK button.
 */
#include "WarningBox.h"

#include <QMessageBox>

QMessageBox* WarningBox::open(const QString& title, const QString& text, QWidget* window)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}
