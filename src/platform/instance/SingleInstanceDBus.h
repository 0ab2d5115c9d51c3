#pragma once

#include <QDBusConnection>
#include <QLatin1StringView>
#include <QObject>
#include <QStringList>

#include <optional>

namespace tavrik {

// One running copy per user session, through the well-known name
// "com.tavrik.Tavrik" on the session bus. The first launch owns the name and
// exports one object offering exactly two calls, Activate and OpenFiles; a
// later launch finds the name taken, asks the owner to come forward (handing
// on the files it was opened with) and quits.
//
// The session bus only admits the user's own processes; OpenFiles still takes
// only absolute paths of existing regular files, at most kMaxFiles of them.
// Main thread only.
class SingleInstanceDBus : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kServiceName{"com.tavrik.Tavrik"};
    static constexpr QLatin1StringView kObjectPath{"/com/tavrik/Tavrik"};
    static constexpr QLatin1StringView kInterface{"com.tavrik.Tavrik"};
    static constexpr int kMaxFiles = 64;

    enum class Claim {
        primary, // we own the name: this is the one copy
        otherRunning, // another process owns it
        noBus, // no session bus: nothing to coordinate through
    };

    explicit SingleInstanceDBus(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstanceDBus() override;

    Claim claim();
    bool isPrimary() const { return m_primary; }

    // The process id of the copy that owns the name, when it is not this one.
    std::optional<qint64> otherInstancePid() const;
    // Asks the other copy to come forward and open the files; false when it
    // did not answer.
    bool activateOther(const QStringList& files = {}) const;

    const QDBusConnection& bus() const { return m_bus; }
    // The object exported at kObjectPath. D-Bus adaptors made its children
    // before claim() are exported with it (further interfaces on the name).
    QObject* exportedObject();

    // Keeps what OpenFiles may accept.
    static QStringList acceptableFiles(const QStringList& paths);

signals:
    void activateRequested();
    void openFilesRequested(const QStringList& paths);

private:
    class Adaptor;

    QDBusConnection m_bus;
    Adaptor* m_adaptor = nullptr;
    bool m_primary = false;
};

} // namespace tavrik
