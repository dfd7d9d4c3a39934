#pragma once

#include <QString>

#include <optional>

class LogViewModel;
class QWidget;

// The open panel for a log: one existing file, offered types "log", "txt"
// and "out", no title and no start folder of our own.
class OpenLogPanel
{
public:
    OpenLogPanel() = delete;

    static QString nameFilter();
    // Runs the panel modally; the chosen file, or none when cancelled.
    static std::optional<QString> choose(QWidget* parent);
    // Runs the panel and opens the chosen file as a local log.
    static void openFile(LogViewModel& viewModel, QWidget* parent);
};
