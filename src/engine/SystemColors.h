#pragma once

#include <QColor>

// The platform's named colours, in one place. Text colours follow the
// application palette when there is a GUI application.
namespace SystemColors {

QColor red();
QColor orange();
QColor yellow();
QColor blue();
QColor purple();
QColor grey();
// Standard text colour: the palette's text, black without a GUI application.
QColor text();
// Secondary labels (line numbers): the text colour at half opacity.
QColor secondaryLabel();
// Background of selected text: the palette's highlight.
QColor selectedTextBackground();

} // namespace SystemColors
