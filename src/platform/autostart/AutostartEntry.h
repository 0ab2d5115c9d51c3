#pragma once

#include <QString>

namespace tavrik {

// The XDG autostart entry that starts the application at login:
// $XDG_CONFIG_HOME/autostart/<desktop id>.desktop, whose Exec line passes
// --autostart so the launch knows it came from the login.
class AutostartEntry {
public:
    static constexpr const char* kAutostartArgument = "--autostart";

    // `configHome` empty: the user's config folder ($XDG_CONFIG_HOME).
    explicit AutostartEntry(QString desktopID = QStringLiteral("com.tavrik.Tavrik"), QString configHome = {});

    QString path() const;
    // The file exists and is not marked Hidden.
    bool isEnabled() const;
    // Writes the entry for `executable`, or removes it. Throws std::system_error.
    void setEnabled(bool enabled, const QString& executable) const;

    // The entry's text for an executable.
    static QByteArray contents(const QString& executable);
    // One argument of an Exec line: quoted when it needs it, with the
    // characters the Desktop Entry rules reserve escaped, and "%" doubled.
    static QString quoteExecArgument(const QString& argument);

private:
    QString m_desktopID;
    QString m_configHome;
};

} // namespace tavrik
