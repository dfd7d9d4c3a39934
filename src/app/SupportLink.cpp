/*
 * Checks the support address and opens it in the browser or shows it as a clickable label. Both
 * open() and the label go through url(), so an unusable address gives an empty URL and no browser
 * call.
 */
#include "SupportLink.h"

#include "AppInfo.h"

#include <QDesktopServices>
#include <QLabel>

using namespace Qt::StringLiterals;

QUrl SupportLink::url()
{
    const QUrl address(AppInfo::supportUrl(), QUrl::StrictMode);
    // Only an http or https address with a host passes; anything else gives an empty URL.
    if (!address.isValid() || (address.scheme() != u"https"_s && address.scheme() != u"http"_s)
        || address.host().isEmpty())
        return {};
    return address;
}

bool SupportLink::open()
{
    const QUrl address = url();
    if (address.isEmpty())
        return false;
    return QDesktopServices::openUrl(address);
}

QLabel* SupportLink::makeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(
        u"<a href=\"%1\">%2</a>"_s.arg(url().toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label does not open the link itself: a click goes through open(), which checks the
    // address again.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [] { SupportLink::open(); });
    return label;
}
