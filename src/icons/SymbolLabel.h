#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include <functional>

// A symbol shown as a picture in a colour taken from the label's palette, and
// drawn again whenever the palette, the style or the theme changes, so that a
// light or dark appearance chosen while the program runs shows at once.
class SymbolLabel final : public QLabel
{
    Q_OBJECT

public:
    using Tone = std::function<QColor(const QPalette&)>;

    // Drawn in the palette's text colour (dimmed while disabled).
    SymbolLabel(const QString& symbol, int size, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    // The colour as a function of the palette (secondary text, ...).
    void setTone(Tone tone);
    QString symbol() const { return m_symbol; }

    static QColor primaryText(const QPalette& palette);

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    QString m_symbol;
    int m_size;
    Tone m_tone;
};
