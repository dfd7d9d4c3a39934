#include "IconCatalog.h"

#include "SymbolIconEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

struct SymbolEntry
{
    const char16_t* symbol;
    const char16_t* themeName; // empty: our drawing only
    bool informational = false; // drawn in the information blue, not the text colour
};

// The one mapping from symbol names to freedesktop icon names.
constexpr SymbolEntry symbolTable[] = {
    { u"folder.badge.plus", u"document-open-symbolic" },
    { u"star", u"starred-symbolic" },
    { u"server.rack", u"network-server-symbolic" },
    { u"antenna.radiowaves.left.and.right", u"network-wireless-symbolic" },
    { u"text.justify.leading", u"format-justify-left-symbolic" },
    { u"textformat.size.smaller", u"" },
    { u"textformat.size.larger", u"" },
    { u"clock.arrow.circlepath", u"document-open-recent-symbolic" },
    { u"exclamationmark.triangle", u"dialog-warning-symbolic" },
    { u"exclamationmark.triangle.fill", u"dialog-warning-symbolic" },
    { u"info.circle", u"", true }, // the theme draws a light bulb
    { u"info.circle.fill", u"", true },
    { u"exclamationmark.octagon", u"dialog-error-symbolic" },
    { u"magnifyingglass", u"edit-find-symbolic" },
    { u"text.magnifyingglass", u"system-search-symbolic" },
    { u"trash", u"user-trash-symbolic" },
    { u"doc.text", u"text-x-generic-symbolic" },
    { u"network", u"network-workgroup-symbolic" },
    { u"folder", u"folder-symbolic" },
    { u"lifepreserver", u"help-browser-symbolic" },
    { u"gear", u"emblem-system-symbolic" },
    { u"plus", u"list-add-symbolic" },
    { u"minus", u"list-remove-symbolic" },
    { u"hourglass", u"" },
    { u"checkmark.circle.fill", u"emblem-ok-symbolic" },
    { u"paintpalette", u"applications-graphics-symbolic" },
};

bool hasTheme(const QStringList& searchPaths, const QString& name)
{
    for (const QString& path : searchPaths) {
        if (QFileInfo::exists(path + u'/' + name + u"/index.theme"_s))
            return true;
    }
    return false;
}

// Whether theme icons can be drawn here (the symbolic ones are SVG files,
// drawn by a plugin that may be missing), tried once on the first one:
// drawing every icon as it is made would cost a render each at start-up.
bool themeIconsRender(const QIcon& first)
{
    static const bool renders = !first.pixmap(16, 16).isNull();
    return renders;
}

const SymbolEntry* findSymbol(const QString& symbol)
{
    for (const SymbolEntry& entry : symbolTable) {
        if (symbol == QStringView(entry.symbol))
            return &entry;
    }
    return nullptr;
}

} // namespace

// The bundled icons live in this static library: register them explicitly.
static void initBundledResources()
{
    Q_INIT_RESOURCE(resources);
}

void IconCatalog::ensureIconTheme()
{
    static const bool done = [] {
        initBundledResources();
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& system : { QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons") }) {
            if (!paths.contains(system) && QDir(system).exists())
                paths.append(system);
        }
        QIcon::setThemeSearchPaths(paths);
        // Offscreen and bare X servers report no desktop theme (or only
        // hicolor, which has no symbolic icons): pick one that is installed.
        const QString current = QIcon::themeName();
        if (current.isEmpty() || current == u"hicolor" || !hasTheme(paths, current)) {
            for (const QString& candidate : { QStringLiteral("Adwaita"), QStringLiteral("breeze") }) {
                if (hasTheme(paths, candidate)) {
                    QIcon::setThemeName(candidate);
                    break;
                }
            }
        }
        if (QIcon::fallbackThemeName().isEmpty() && hasTheme(paths, QStringLiteral("Adwaita")))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(done);
}

QString IconCatalog::themeName(const QString& symbol)
{
    const SymbolEntry* entry = findSymbol(symbol);
    return entry ? QString::fromUtf16(entry->themeName) : QString();
}

QList<QString> IconCatalog::symbols()
{
    QList<QString> result;
    for (const SymbolEntry& entry : symbolTable)
        result.append(QString::fromUtf16(entry.symbol));
    return result;
}

QString IconCatalog::bundledPath(const QString& symbol)
{
    return u":/icons/"_s + symbol + u".svg"_s;
}

QIcon IconCatalog::shape(const QString& symbol)
{
    ensureIconTheme();
    // Made only when it is the one returned: each bundled icon parses its file.
    const auto bundled = [&symbol] { return QIcon(bundledPath(symbol)); };
    const QString name = themeName(symbol);
    if (name.isEmpty())
        return bundled();
    QIcon themed = QIcon::fromTheme(name);
    // A theme entry whose file cannot be rendered (no SVG plugin) is no icon.
    if (themed.isNull() || !themeIconsRender(themed))
        return bundled();
    return themed;
}

QIcon IconCatalog::icon(const QString& symbol)
{
    const SymbolEntry* entry = findSymbol(symbol);
    std::optional<QColor> color;
    if (entry && entry->informational)
        color = informationBlue();
    return QIcon(new SymbolIconEngine(symbol, shape(symbol), color));
}

QIcon IconCatalog::tinted(const QString& symbol, const QColor& color)
{
    return QIcon(new SymbolIconEngine(symbol, shape(symbol), color));
}

QPixmap IconCatalog::tintedPixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    const int physical = qRound(size * devicePixelRatio);
    QPixmap result = SymbolIconEngine::tint(shape(symbol), QSize(physical, physical), color);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}
