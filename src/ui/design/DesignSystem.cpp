#include "ui/design/DesignSystem.h"

#include "ui/design/DesignIcons.h"

#include "common/Log.h"
#include "common/Text.h"
#include "platform/desktop/ColorScheme.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QQmlEngine>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tavrik {

namespace ds {

std::optional<Rgb> colorFromHex(const QString& text)
{
    QStringView hex = trimmedSpacesAndTabs(text);
    if (hex.startsWith(u'#'))
        hex = hex.mid(1);
    if (hex.size() != 6)
        return std::nullopt;
    const auto hexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    if (!std::all_of(hex.begin(), hex.end(), hexDigit))
        return std::nullopt;
    const uint value = hex.toUInt(nullptr, 16);
    return Rgb{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

DynamicColor DynamicColor::make(const char* lightHex, const char* darkHex)
{
    const Rgb magenta{1.0, 0.0, 1.0};
    return {colorFromHex(QString::fromLatin1(lightHex)).value_or(magenta), colorFromHex(QString::fromLatin1(darkHex)).value_or(magenta)};
}

QColor DynamicColor::resolved(bool dark) const
{
    const Rgb& c = dark ? this->dark : light;
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), 1.0f);
}

std::int64_t djb2Hash(const QString& text, std::int64_t seed)
{
    // Unsigned arithmetic wraps exactly as the signed result is defined to.
    std::uint64_t h = std::uint64_t(seed);
    for (const char byte : text.toUtf8())
        h = h * 33 + std::uint8_t(byte);
    return std::int64_t(h);
}

int tintIndex(const QString& name)
{
    const std::int64_t h = djb2Hash(name);
    // The magnitude first: the most negative value's is 2^63.
    const std::uint64_t magnitude = h == std::numeric_limits<std::int64_t>::min() ? (std::uint64_t(1) << 63) : std::uint64_t(std::llabs(h));
    return int(magnitude % 8);
}

const std::array<DynamicColor, 8>& tintPalette()
{
    static const std::array<DynamicColor, 8> palette{
        DynamicColor::make("D6917A", "B5735C"), DynamicColor::make("BFA060", "9F8242"), DynamicColor::make("8CB278", "6E925A"),
        DynamicColor::make("62B7A1", "419883"), DynamicColor::make("5AB3C8", "3894A8"), DynamicColor::make("7EA7DC", "6088BC"),
        DynamicColor::make("AD98D5", "8E7AB5"), DynamicColor::make("CE8EB2", "AD7093"),
    };
    return palette;
}

TextStyle textStyle(TextRole role)
{
    switch (role) {
    case TextRole::display:
        return {30, QFont::Normal, FontDesign::serif};
    case TextRole::title:
        return {24, QFont::Medium, FontDesign::serif};
    case TextRole::heading:
        return {17, QFont::DemiBold, FontDesign::standard};
    case TextRole::headline:
        return {15, QFont::DemiBold, FontDesign::standard};
    case TextRole::bodyStrong:
        return {13, QFont::DemiBold, FontDesign::standard};
    case TextRole::body:
        return {13, QFont::Normal, FontDesign::standard};
    case TextRole::bodyMedium:
        return {13, QFont::Medium, FontDesign::standard};
    case TextRole::reading:
        return {14, QFont::Normal, FontDesign::standard};
    case TextRole::small:
        return {12, QFont::Normal, FontDesign::standard};
    case TextRole::caption:
        return {11, QFont::Medium, FontDesign::standard};
    case TextRole::micro:
        return {10, QFont::Medium, FontDesign::standard};
    case TextRole::mono:
        return {12, QFont::Normal, FontDesign::monospaced};
    case TextRole::monoCaption:
        return {11, QFont::Medium, FontDesign::monospaced};
    }
    return {};
}

QFont font(TextRole role)
{
    const TextStyle style = textStyle(role);
    QFont result = style.design == FontDesign::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    if (style.design == FontDesign::serif) {
        result.setFamilies({QStringLiteral("serif")});
        result.setStyleHint(QFont::Serif);
    }
    // The type scale is in device-independent pixels, as every other length
    // of the design system; points would grow it by the screen's DPI.
    result.setPixelSize(style.pointSize);
    result.setWeight(style.weight);
    return result;
}

const QStringList& fontResourceNames()
{
    static const QStringList names{QStringLiteral("BricolageGrotesque-Variable"), QStringLiteral("DMSans-Variable"),
                                   QStringLiteral("DMSans-Italic-Variable")};
    return names;
}

bool registerBundledFonts()
{
    static const bool registered = [] {
        bool result = true;
        for (const QString& name : fontResourceNames()) {
            const QString path = QStringLiteral(":/fonts/") + name + QStringLiteral(".ttf");
            if (!QFile::exists(path)) {
                qCCritical(lcApp, "Bundled font missing: %s", qUtf8Printable(name));
                result = false;
                continue;
            }
            if (QFontDatabase::addApplicationFont(path) < 0) {
                qCCritical(lcApp, "Font registration failed for %s: code %ld", qUtf8Printable(name), 0L);
                result = false;
            }
        }
        return result;
    }();
    return registered;
}

QStringList keyCaps(const QString& label)
{
    static const QString modifiers = QStringLiteral("\u2318\u21E7\u2325\u2303");
    QStringList caps;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
    qsizetype start = 0;
    while (start < label.size()) {
        graphemes.setPosition(start);
        const qsizetype end = graphemes.toNextBoundary();
        const QString first = label.mid(start, end - start);
        if (first.size() != 1 || !modifiers.contains(first)) {
            caps << label.mid(start);
            break;
        }
        caps << first;
        start = end;
    }
    return caps;
}

} // namespace ds

namespace {

using ds::DynamicColor;

const DynamicColor& paletteColor(int index)
{
    static const std::array<DynamicColor, 26> palette{
        DynamicColor::make("FBFAF8", "1C1B1A"), // background
        DynamicColor::make("F3F1EE", "161514"), // sidebar
        DynamicColor::make("FFFFFF", "242322"), // surface
        DynamicColor::make("F1EFEC", "141312"), // sunken
        DynamicColor::make("EFECE8", "2D2B29"), // hover
        DynamicColor::make("FBE6DD", "3B2820"), // accentSoft
        DynamicColor::make("E7E3DE", "302E2B"), // border
        DynamicColor::make("958C84", "77716A"), // inactive
        DynamicColor::make("D3CCC4", "45413C"), // borderStrong
        DynamicColor::make("1F1A16", "F2EEEA"), // text
        DynamicColor::make("5C544E", "B3ACA5"), // textSecondary
        DynamicColor::make("6E655E", "9A938C"), // textTertiary
        DynamicColor::make("E8643C", "FF7A4D"), // accent
        DynamicColor::make("C94A20", "FF7A4D"), // accentStrong
        DynamicColor::make("FFFFFF", "1C1B1A"), // onAccent
        DynamicColor::make("B4431A", "FF9670"), // accentText
        DynamicColor::make("D9572C", "FF8A5F"), // focusRing
        DynamicColor::make("D63426", "FF5A4E"), // recording
        DynamicColor::make("1A7346", "4CC38A"), // success
        DynamicColor::make("E3F2EA", "173226"), // successSoft
        DynamicColor::make("8A5A00", "E5B04B"), // warning
        DynamicColor::make("FDF1D8", "3A2E14"), // warningSoft
        DynamicColor::make("C42B1C", "FF6B5E"), // danger
        DynamicColor::make("FCE7E4", "3D1F1B"), // dangerSoft
        DynamicColor::make("2C64C8", "7AA7FF"), // info
        DynamicColor::make("FFE7A3", "5C4713"), // highlight
    };
    return palette[std::size_t(index)];
}

} // namespace

DS::DS(QObject* parent)
    : QObject(parent)
{
    updateAppearance();
    // Without a desktop preference the application palette decides.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool DS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        updateAppearance();
    return QObject::eventFilter(watched, event);
}

DS::~DS() = default;

DS* DS::instance()
{
    static DS* shared = new DS(QCoreApplication::instance());
    return shared;
}

DS* DS::create(QQmlEngine* engine, QJSEngine*)
{
    // Every engine that draws with the design system gets its glyphs.
    if (engine && !engine->imageProvider(QLatin1String(ds::IconImageProvider::kId)))
        engine->addImageProvider(QLatin1String(ds::IconImageProvider::kId), new ds::IconImageProvider);
    DS* shared = instance();
    // Shared by every engine and by C++: no engine may delete it.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

void DS::setColorScheme(std::shared_ptr<ColorScheme> scheme)
{
    m_scheme = std::move(scheme);
    if (m_scheme)
        m_scheme->setChangedHandler([this] { updateAppearance(); });
    updateAppearance();
}

void DS::setDarkOverride(std::optional<bool> dark)
{
    m_override = dark;
    updateAppearance();
}

void DS::updateAppearance()
{
    bool dark = false;
    if (m_override) {
        dark = *m_override;
    } else if (const std::optional<bool> preference = m_scheme ? m_scheme->prefersDark() : std::nullopt) {
        dark = *preference;
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        dark = QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    }
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit appearanceChanged();
}

#define TAVRIK_DS_DEFINE(name, index)                                                                                                      \
    QColor DS::name() const                                                                                                                \
    {                                                                                                                                      \
        return color(paletteColor(index));                                                                                                 \
    }
TAVRIK_DS_DEFINE(background, 0)
TAVRIK_DS_DEFINE(sidebar, 1)
TAVRIK_DS_DEFINE(surface, 2)
TAVRIK_DS_DEFINE(sunken, 3)
TAVRIK_DS_DEFINE(hover, 4)
TAVRIK_DS_DEFINE(accentSoft, 5)
TAVRIK_DS_DEFINE(border, 6)
TAVRIK_DS_DEFINE(inactive, 7)
TAVRIK_DS_DEFINE(borderStrong, 8)
TAVRIK_DS_DEFINE(text, 9)
TAVRIK_DS_DEFINE(textSecondary, 10)
TAVRIK_DS_DEFINE(textTertiary, 11)
TAVRIK_DS_DEFINE(accent, 12)
TAVRIK_DS_DEFINE(accentStrong, 13)
TAVRIK_DS_DEFINE(onAccent, 14)
TAVRIK_DS_DEFINE(accentText, 15)
TAVRIK_DS_DEFINE(focusRing, 16)
TAVRIK_DS_DEFINE(recording, 17)
TAVRIK_DS_DEFINE(success, 18)
TAVRIK_DS_DEFINE(successSoft, 19)
TAVRIK_DS_DEFINE(warning, 20)
TAVRIK_DS_DEFINE(warningSoft, 21)
TAVRIK_DS_DEFINE(danger, 22)
TAVRIK_DS_DEFINE(dangerSoft, 23)
TAVRIK_DS_DEFINE(info, 24)
TAVRIK_DS_DEFINE(highlight, 25)
#undef TAVRIK_DS_DEFINE

QList<QColor> DS::tints() const
{
    QList<QColor> colors;
    for (const ds::DynamicColor& pair : ds::tintPalette())
        colors.append(pair.resolved(m_dark));
    return colors;
}

QColor DS::tint(const QString& name) const
{
    return ds::tintPalette()[std::size_t(ds::tintIndex(name))].resolved(m_dark);
}

QFont DS::font(Role role) const
{
    return ds::font(ds::TextRole(role));
}

QString DS::icon(const QString& symbol, const QColor& color) const
{
    return ds::iconUrl(symbol, color);
}

int DS::graphemeCount(const QString& text) const
{
    return int(tavrik::graphemeCount(text));
}

QString DS::noticeRun(const QString& title, const QString& message) const
{
    QString run = QStringLiteral("<span style=\"font-weight:600\">") + title.toHtmlEscaped() + QStringLiteral("</span>");
    if (!message.isEmpty())
        run += QLatin1Char(' ') + message.toHtmlEscaped();
    return run;
}

} // namespace tavrik
