#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tavrik {

class ColorScheme;

// The design system every window draws with: one warm-neutral palette with a
// light and a dark value per colour, the accent and tone colours, eight name
// tints, the thirteen text roles of the type scale and the three standard
// animations. Colours are pairs resolved for the current appearance: the
// desktop's colour-scheme preference, else the lightness of the application
// palette's window colour.
namespace ds {

struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const Rgb&) const = default;
};

// "#RRGGBB" or "RRGGBB" with spaces and tabs around it; nothing otherwise.
std::optional<Rgb> colorFromHex(const QString& text);

// A light/dark pair made from two literals; a literal that does not parse
// shows magenta in its appearance only.
struct DynamicColor {
    Rgb light;
    Rgb dark;
    static DynamicColor make(const char* lightHex, const char* darkHex);
    QColor resolved(bool dark) const;
};

// djb2 over the UTF-8 bytes, wrapping signed 64-bit arithmetic.
std::int64_t djb2Hash(const QString& text, std::int64_t seed = 5381);
// The index into the eight name tints for a name.
int tintIndex(const QString& name);
const std::array<DynamicColor, 8>& tintPalette();

enum class TextRole { display, title, heading, headline, bodyStrong, body, bodyMedium, reading, small, caption, micro, mono, monoCaption };
enum class FontDesign { serif, standard, monospaced };
struct TextStyle {
    int pointSize = 13; // device-independent pixels, the unit of every length here
    QFont::Weight weight = QFont::Normal;
    FontDesign design = FontDesign::standard;
    bool operator==(const TextStyle&) const = default;
};
TextStyle textStyle(TextRole role);
QFont font(TextRole role);

struct Animation {
    int milliseconds = 0;
    QEasingCurve::Type easing = QEasingCurve::OutCubic;
};
constexpr Animation kQuickAnimation{100, QEasingCurve::OutCubic};
constexpr Animation kStandardAnimation{180, QEasingCurve::OutCubic};
// A critically damped spring of 0.3 s response; QML animates it as OutExpo over that time.
constexpr Animation kSpringAnimation{300, QEasingCurve::OutExpo};

// The spacing scale: gaps, margins and paddings between and inside views.
struct Spacing {
    static constexpr int xxs = 2;
    static constexpr int xs = 4;
    static constexpr int s = 6;
    static constexpr int m = 8;
    static constexpr int ml = 10;
    static constexpr int l = 12;
    static constexpr int xl = 16;
    static constexpr int xxl = 20;
    static constexpr int xxxl = 24;
    static constexpr int huge = 32;
};

// Corner radii, from a tick mark to a sheet.
struct Radius {
    static constexpr int tiny = 2;
    static constexpr int small = 4;
    static constexpr int control = 6;
    static constexpr int field = 7;
    static constexpr int card = 10;
    static constexpr int panel = 12;
    static constexpr int sheet = 14;
};

// The bundled font files, registered once per process from the resources
// under ":/fonts/<name>.ttf"; true when each was registered.
const QStringList& fontResourceNames();
bool registerBundledFonts();

// The key caps of a shortcut label such as "⌘⇧K": each leading modifier
// symbol (⌘ ⇧ ⌥ ⌃) is a cap of its own, the rest of the label one last cap.
QStringList keyCaps(const QString& label);

} // namespace ds

// The design system for QML (`import Tavrik.Design`, then `DS.background`,
// `DS.tint(name)`, `DS.font(DS.Body)`). Main thread. The appearance follows
// the desktop while a colour-scheme source is set (setColorScheme), else the
// application palette.
class DS : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
#define TAVRIK_DS_COLOR(name) Q_PROPERTY(QColor name READ name NOTIFY appearanceChanged)
    TAVRIK_DS_COLOR(background)
    TAVRIK_DS_COLOR(sidebar)
    TAVRIK_DS_COLOR(surface)
    TAVRIK_DS_COLOR(sunken)
    TAVRIK_DS_COLOR(hover)
    TAVRIK_DS_COLOR(accentSoft)
    TAVRIK_DS_COLOR(border)
    TAVRIK_DS_COLOR(inactive)
    TAVRIK_DS_COLOR(borderStrong)
    TAVRIK_DS_COLOR(text)
    TAVRIK_DS_COLOR(textSecondary)
    TAVRIK_DS_COLOR(textTertiary)
    TAVRIK_DS_COLOR(accent)
    TAVRIK_DS_COLOR(accentStrong)
    TAVRIK_DS_COLOR(onAccent)
    TAVRIK_DS_COLOR(accentText)
    TAVRIK_DS_COLOR(focusRing)
    TAVRIK_DS_COLOR(recording)
    TAVRIK_DS_COLOR(success)
    TAVRIK_DS_COLOR(successSoft)
    TAVRIK_DS_COLOR(warning)
    TAVRIK_DS_COLOR(warningSoft)
    TAVRIK_DS_COLOR(danger)
    TAVRIK_DS_COLOR(dangerSoft)
    TAVRIK_DS_COLOR(info)
    TAVRIK_DS_COLOR(highlight)
#undef TAVRIK_DS_COLOR
    // The eight name tints for the current appearance; a view binds to
    // `DS.tints[DS.tintIndex(name)]`, which follows appearance changes.
    Q_PROPERTY(QList<QColor> tints READ tints NOTIFY appearanceChanged)
    Q_PROPERTY(int quickDuration READ quickDuration CONSTANT)
    Q_PROPERTY(int standardDuration READ standardDuration CONSTANT)
    Q_PROPERTY(int springDuration READ springDuration CONSTANT)
    // Lengths by name, so views share one scale (see ds::Spacing, ds::Radius).
    Q_PROPERTY(int spaceXXS MEMBER m_spaceXXS CONSTANT)
    Q_PROPERTY(int spaceXS MEMBER m_spaceXS CONSTANT)
    Q_PROPERTY(int spaceS MEMBER m_spaceS CONSTANT)
    Q_PROPERTY(int spaceM MEMBER m_spaceM CONSTANT)
    Q_PROPERTY(int spaceML MEMBER m_spaceML CONSTANT)
    Q_PROPERTY(int spaceL MEMBER m_spaceL CONSTANT)
    Q_PROPERTY(int spaceXL MEMBER m_spaceXL CONSTANT)
    Q_PROPERTY(int spaceXXL MEMBER m_spaceXXL CONSTANT)
    Q_PROPERTY(int spaceXXXL MEMBER m_spaceXXXL CONSTANT)
    Q_PROPERTY(int spaceHuge MEMBER m_spaceHuge CONSTANT)
    Q_PROPERTY(int radiusTiny MEMBER m_radiusTiny CONSTANT)
    Q_PROPERTY(int radiusSmall MEMBER m_radiusSmall CONSTANT)
    Q_PROPERTY(int radiusControl MEMBER m_radiusControl CONSTANT)
    Q_PROPERTY(int radiusField MEMBER m_radiusField CONSTANT)
    Q_PROPERTY(int radiusCard MEMBER m_radiusCard CONSTANT)
    Q_PROPERTY(int radiusPanel MEMBER m_radiusPanel CONSTANT)
    Q_PROPERTY(int radiusSheet MEMBER m_radiusSheet CONSTANT)
public:
    enum Role { Display, Title, Heading, Headline, BodyStrong, Body, BodyMedium, Reading, Small, Caption, Micro, Mono, MonoCaption };
    Q_ENUM(Role)

    ~DS() override;

    // The one instance, for C++ and every QML engine; created on first use.
    static DS* instance();
    static DS* create(QQmlEngine*, QJSEngine*);

    // Follow the desktop's preference (null: the application palette).
    void setColorScheme(std::shared_ptr<ColorScheme> scheme);
    // Forces an appearance (tests, the reference pictures); nothing follows again.
    void setDarkOverride(std::optional<bool> dark);

    bool dark() const
    {
        return m_dark;
    }
#define TAVRIK_DS_GETTER(name) QColor name() const;
    TAVRIK_DS_GETTER(background)
    TAVRIK_DS_GETTER(sidebar)
    TAVRIK_DS_GETTER(surface)
    TAVRIK_DS_GETTER(sunken)
    TAVRIK_DS_GETTER(hover)
    TAVRIK_DS_GETTER(accentSoft)
    TAVRIK_DS_GETTER(border)
    TAVRIK_DS_GETTER(inactive)
    TAVRIK_DS_GETTER(borderStrong)
    TAVRIK_DS_GETTER(text)
    TAVRIK_DS_GETTER(textSecondary)
    TAVRIK_DS_GETTER(textTertiary)
    TAVRIK_DS_GETTER(accent)
    TAVRIK_DS_GETTER(accentStrong)
    TAVRIK_DS_GETTER(onAccent)
    TAVRIK_DS_GETTER(accentText)
    TAVRIK_DS_GETTER(focusRing)
    TAVRIK_DS_GETTER(recording)
    TAVRIK_DS_GETTER(success)
    TAVRIK_DS_GETTER(successSoft)
    TAVRIK_DS_GETTER(warning)
    TAVRIK_DS_GETTER(warningSoft)
    TAVRIK_DS_GETTER(danger)
    TAVRIK_DS_GETTER(dangerSoft)
    TAVRIK_DS_GETTER(info)
    TAVRIK_DS_GETTER(highlight)
#undef TAVRIK_DS_GETTER
    int quickDuration() const
    {
        return ds::kQuickAnimation.milliseconds;
    }
    int standardDuration() const
    {
        return ds::kStandardAnimation.milliseconds;
    }
    int springDuration() const
    {
        return ds::kSpringAnimation.milliseconds;
    }

    QList<QColor> tints() const;
    Q_INVOKABLE int tintIndex(const QString& name) const
    {
        return ds::tintIndex(name);
    }
    QColor tint(const QString& name) const;
    Q_INVOKABLE QFont font(Role role) const;

    // A glyph by symbol name, tinted, as an Image source (see DesignIcons.h).
    Q_INVOKABLE QString icon(const QString& symbol, const QColor& color) const;
    Q_INVOKABLE QStringList keyCaps(const QString& label) const
    {
        return ds::keyCaps(label);
    }
    // User-perceived characters, for rules that count them.
    Q_INVOKABLE int graphemeCount(const QString& text) const;
    // A notice's one run of rich text: the title in semibold, then the
    // message after one space; both escaped.
    Q_INVOKABLE QString noticeRun(const QString& title, const QString& message) const;

signals:
    void appearanceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DS(QObject* parent);

    void updateAppearance();
    QColor color(const ds::DynamicColor& pair) const
    {
        return pair.resolved(m_dark);
    }

    std::shared_ptr<ColorScheme> m_scheme;
    std::optional<bool> m_override;
    bool m_dark = false;

    int m_spaceXXS = ds::Spacing::xxs;
    int m_spaceXS = ds::Spacing::xs;
    int m_spaceS = ds::Spacing::s;
    int m_spaceM = ds::Spacing::m;
    int m_spaceML = ds::Spacing::ml;
    int m_spaceL = ds::Spacing::l;
    int m_spaceXL = ds::Spacing::xl;
    int m_spaceXXL = ds::Spacing::xxl;
    int m_spaceXXXL = ds::Spacing::xxxl;
    int m_spaceHuge = ds::Spacing::huge;
    int m_radiusTiny = ds::Radius::tiny;
    int m_radiusSmall = ds::Radius::small;
    int m_radiusControl = ds::Radius::control;
    int m_radiusField = ds::Radius::field;
    int m_radiusCard = ds::Radius::card;
    int m_radiusPanel = ds::Radius::panel;
    int m_radiusSheet = ds::Radius::sheet;
};

} // namespace tavrik
