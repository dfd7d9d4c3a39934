#pragma once

// Shared set-up of the LogViewModel tests: a real preference store on an INI
// file in a temporary folder and the real credential store under a service
// name of this run only.

#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "ServerPasswordStore.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

#include <memory>

namespace LogViewModelTest {

inline QString uniqueServiceName()
{
    return QStringLiteral("FerrowickTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Owns everything a view model under test needs. Build the model after
// preparing the stored preferences (they are read at construction).
struct Environment
{
    std::unique_ptr<QTemporaryDir> dir = TestSupport::makeTempDir();
    QString iniPath = dir->filePath(QStringLiteral("settings.ini"));
    std::unique_ptr<PreferenceStore> preferences = std::make_unique<PreferenceStore>(iniPath);
    std::unique_ptr<ServerPasswordStore> passwords
        = std::make_unique<ServerPasswordStore>(uniqueServiceName(), std::chrono::seconds(3));
    std::unique_ptr<LogViewModel> model;

    LogViewModel& makeModel()
    {
        model = std::make_unique<LogViewModel>(*preferences, *passwords);
        return *model;
    }

    QString filePath(const QString& name) const { return dir->filePath(name); }

    // Writes a file of these bytes in the temporary folder; returns its path.
    QString writeLog(const QString& name, const QByteArray& bytes) const
    {
        const QString path = filePath(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }

    ~Environment()
    {
        model.reset();
        preferences.reset();
    }
};

// Lines "<prefix>N" for N from `first` on, each ended by a line feed.
inline QByteArray countedLines(int first, int count, const QByteArray& prefix = QByteArrayLiteral("line "))
{
    QByteArray bytes;
    for (int i = first; i < first + count; ++i)
        bytes += prefix + QByteArray::number(i) + '\n';
    return bytes;
}

// (number, text) of each line, for compact comparisons.
using NumberedLines = QList<QPair<qint64, QString>>;

inline NumberedLines numbered(const LogLines& lines)
{
    NumberedLines result;
    for (const LogLine& line : lines)
        result.append({ line.number(), line.text() });
    return result;
}

inline NumberedLines numbered(qint64 first, const QStringList& texts)
{
    NumberedLines result;
    for (const QString& text : texts)
        result.append({ first++, text });
    return result;
}

} // namespace LogViewModelTest
