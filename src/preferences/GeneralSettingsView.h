#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class ColorBubble;
class PreferenceStore;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The "Général" tab: highlight colours, default wrapping, default font size and
// default folder, each control bound straight to its preference key.
class GeneralSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsView(PreferenceStore& preferences, QWidget* parent = nullptr);

    // Opens the folder chooser (window-modal); a chosen folder is stored.
    QFileDialog* chooseDefaultFolder();
    // Writes every registered default as the user's value.
    void restoreDefaults();

    // "13 pt": the size with its fraction dropped.
    static QString fontSizeText(double points);

    const QList<ColorBubble*>& colorBubbles() const { return m_bubbles; }
    QCheckBox* wrapSwitch() const { return m_wrapSwitch; }
    QSlider* fontSlider() const { return m_fontSlider; }
    QLabel* fontSizeLabel() const { return m_fontSizeLabel; }
    QLineEdit* folderField() const { return m_folderField; }
    QPushButton* chooseFolderButton() const { return m_chooseFolderButton; }
    QPushButton* restoreButton() const { return m_restoreButton; }

private:
    QWidget* appearanceSection();
    QWidget* displaySection();
    QWidget* filesSection();
    void refresh(const QString& key);
    void refreshAll();

    PreferenceStore& m_preferences;
    QList<ColorBubble*> m_bubbles;
    QCheckBox* m_wrapSwitch = nullptr;
    QSlider* m_fontSlider = nullptr;
    QLabel* m_fontSizeLabel = nullptr;
    QLineEdit* m_folderField = nullptr;
    QPushButton* m_chooseFolderButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
};
