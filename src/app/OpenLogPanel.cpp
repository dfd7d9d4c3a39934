/*
 * Asks the user for one existing log file in a modal file dialog and opens it in the view model;
 * cancelling or an empty choice leaves the model untouched.
 */
#include "OpenLogPanel.h"

#include "LogViewModel.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

QString OpenLogPanel::nameFilter()
{
    // Space-separated patterns, as setNameFilter takes them: only .log, .txt and .out files are
    // offered.
    return u"*.log *.txt *.out"_s;
}

std::optional<QString> OpenLogPanel::choose(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(nameFilter());
    dialog.setObjectName(u"openLogPanel"_s);
    // exec blocks until the dialog closes; anything but Accepted gives no path.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

void OpenLogPanel::openFile(LogViewModel& viewModel, QWidget* parent)
{
    if (const std::optional<QString> path = choose(parent))
        viewModel.openPath(*path);
}
