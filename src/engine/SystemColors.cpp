/*
 * Returns fixed RGB values for the named hues, and reads text and selection colours from the
 * application palette when the running application is a GUI one, with fixed fallbacks otherwise.
 */
#include "SystemColors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

namespace SystemColors {

namespace {

bool hasPalette()
{
    // A plain QCoreApplication, or no application at all, gives a null cast and so no palette to
    // read.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QColor red()
{
    return QColor(0xFF, 0x3B, 0x30);
}

QColor orange()
{
    return QColor(0xFF, 0x95, 0x00);
}

QColor yellow()
{
    return QColor(0xFF, 0xCC, 0x00);
}

QColor blue()
{
    return QColor(0x00, 0x7A, 0xFF);
}

QColor purple()
{
    return QColor(0xAF, 0x52, 0xDE);
}

QColor grey()
{
    return QColor(0x8E, 0x8E, 0x93);
}

QColor text()
{
    return hasPalette() ? QGuiApplication::palette().color(QPalette::Active, QPalette::Text) : QColor(Qt::black);
}

QColor secondaryLabel()
{
    QColor color = text();
    // Halving the existing alpha keeps an already translucent palette colour proportionally
    // fainter.
    color.setAlphaF(color.alphaF() * 0.5f);
    return color;
}

QColor selectedTextBackground()
{
    return hasPalette() ? QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight)
                        : QColor(0xB3, 0xD7, 0xFF);
}

} // namespace SystemColors
