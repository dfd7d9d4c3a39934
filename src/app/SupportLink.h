#pragma once

#include <QString>
#include <QUrl>

class QLabel;
class QWidget;

// The maker's support site, opened in the user's browser.
class SupportLink
{
public:
    SupportLink() = delete;

    // The support address when it is a usable web address, else an empty URL.
    static QUrl url();
    // Opens the support site; does nothing when the address is not usable.
    static bool open();
    // A label showing `text` as a link to the support site.
    static QLabel* makeLabel(const QString& text, QWidget* parent);
};
