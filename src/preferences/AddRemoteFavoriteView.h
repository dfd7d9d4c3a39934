#pragma once

#include <QDialog>
#include <QUuid>
#include <optional>

class LogViewModel;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that asks for a saved server, a name and a remote path. It creates
// nothing itself: "Ajouter" hands the three values to saveRequested.
class AddRemoteFavoriteView final : public QDialog {
    Q_OBJECT
public:
    explicit AddRemoteFavoriteView(LogViewModel& viewModel, QWidget* parent = nullptr);

    static inline const QString initialPath = QStringLiteral("/var/log/");
    // Server names longer than this many average characters are cut in the picker.
    static constexpr int maximumServerLabelLength = 40;

    QString name() const;
    QString path() const;
    std::optional<QUuid> selectedServerId() const;
    void selectServer(const std::optional<QUuid>& id);

    // Hands the values on when the button is enabled.
    void add();

    QComboBox* serverPicker() const { return m_serverPicker; }
    QLabel* noServerLabel() const { return m_noServerLabel; }
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* pathField() const { return m_pathField; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* addButton() const { return m_addButton; }

signals:
    void saveRequested(const QString& name, const QString& path, const QUuid& serverId);

private:
    void reloadServers();
    void updateAddButton();
    void updatePickerToolTip();

    LogViewModel& m_viewModel;
    QFormLayout* m_serverForm = nullptr;
    QComboBox* m_serverPicker;
    QLabel* m_noServerLabel;
    QLineEdit* m_nameField;
    QLineEdit* m_pathField;
    QPushButton* m_cancelButton;
    QPushButton* m_addButton;
};
