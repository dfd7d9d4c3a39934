#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QColorDialog;

// A labelled colour swatch bound to a hex colour text: a tinted disc with a
// colour well on top and a caption below. Clicking the well opens a colour
// dialog; the colour picked is stored at once as "#RRGGBB".
class ColorBubble final : public QWidget {
    Q_OBJECT
public:
    // Two-way binding to the hex colour text.
    struct Binding {
        std::function<QString()> read;
        std::function<void(const QString&)> write;
    };

    static constexpr int discDiameter = 60;
    static constexpr int wellDiameter = 40;
    static constexpr int spacing = 8;
    static constexpr int captionHeight = 28;
    static constexpr double tintOpacity = 0.15;

    ColorBubble(QString label, Binding colorHex, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    QString colorHex() const { return m_colorHex.read(); }

    // The disc's fill: the text's colour at 15 % of its opacity, transparent
    // when the text reads as no colour.
    QColor discColor() const;
    // The colour the well shows and the dialog starts from; the label colour
    // when the text reads as no colour.
    QColor pickerColor() const;
    // What a screen reader says of the colour: its text, or that there is none.
    QString colorDescription() const;
    // Stores a picked colour as "#RRGGBB".
    void pickColor(const QColor& color);
    // Shows the current text again, after a change made elsewhere.
    void refresh();

    // Opens the colour dialog (window-modal); its choice goes to pickColor.
    QColorDialog* openPicker();

    // The caption as drawn: at most two lines, the second elided.
    QStringList captionLines() const;
    static QStringList wrapCaption(const QString& text, const QFont& font, int width, int maximumLines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF discRect() const;
    QRectF wellRect() const;
    int captionFrameHeight() const;

    QString m_label;
    Binding m_colorHex;
    QFont m_captionFont;
    bool m_pressed = false;
};
