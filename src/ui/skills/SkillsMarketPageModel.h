#pragma once

#include "database/SkillRecord.h"
#include "skills/SkillsMarket.h"
#include "ui/skills/MarketSkillListModel.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;
class SkillDetail;
class SkillImportPreview;
class SkillListModel;

// The skills market page of the home window: the catalogue to search and
// install into Claude Code or Codex (Discover), the user's own skills to hand
// to them (Mine), importing a SKILL.md from disk and the gallery link.
//
// The tools' skills folders are the only record of what is installed: a
// refresh looks at all of them again, and a toggle installs or removes by
// what the LAST refresh saw, not by the folder at the moment of the press.
// Folder work and the database read run on the main thread (a few small
// files and one short read); only the check whether either tool has Tavrik's
// MCP server registered runs off it, landing back through runOnMain. A new
// model is made each time the section is shown. Main thread.
class SkillsMarketPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home window for its skills section")
    Q_MOC_INCLUDE("ui/skills/SkillDetail.h")
    Q_MOC_INCLUDE("ui/skills/SkillImportPreview.h")
    Q_MOC_INCLUDE("ui/skills/SkillListModel.h")
    Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY filterChanged)
    // -1 for every category, else the index into `categories`.
    Q_PROPERTY(int category READ category WRITE setCategory NOTIFY filterChanged)
    Q_PROPERTY(QStringList categories READ categories CONSTANT)
    Q_PROPERTY(QStringList tools READ tools CONSTANT)
    Q_PROPERTY(MarketSkillListModel* official READ official CONSTANT)
    Q_PROPERTY(MarketSkillListModel* more READ more CONSTANT)
    Q_PROPERTY(bool nothingMatches READ nothingMatches NOTIFY filterChanged)
    Q_PROPERTY(SkillListModel* mine READ mine CONSTANT)
    Q_PROPERTY(int mineCount READ mineCount NOTIFY mineChanged)
    Q_PROPERTY(SkillDetail* detail READ detail CONSTANT)
    Q_PROPERTY(SkillImportPreview* importPreview READ importPreview CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY messageChanged)
    Q_PROPERTY(bool toolConnected READ toolConnected NOTIFY toolConnectedChanged)
    Q_PROPERTY(bool canImport READ canImport CONSTANT)
    Q_PROPERTY(bool canSubmit READ canSubmit CONSTANT)
    Q_PROPERTY(QString submitTip READ submitTip CONSTANT)

public:
    enum class Tab { Discover, Mine };
    Q_ENUM(Tab)

    static inline const QString kNotASkill =
        QStringLiteral("That file is not a skill: it needs front matter with a name (letters, numbers, - or _).");
    static inline const QString kCouldNotInstall = QStringLiteral("Could not install it.");
    // An imported file this long or longer, in user-perceived characters, is
    // dropped without a word.
    static constexpr qsizetype kImportLimit = 200000;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // null when storage did not open
        QString homePath; // QDir::homePath() when empty
        // Blocking, called off the main thread; isClaudeRegistered() and
        // isCodexRegistered() when empty.
        std::function<bool()> claudeRegistered;
        std::function<bool()> codexRegistered;
        std::function<void(std::function<void()>)> background; // the shared pool when empty
        // A modal open panel for one file; none when cancelled. Unset hides "Import SKILL.md…".
        std::function<std::optional<QString>()> pickFile;
        // Unset hides "Submit", as does a build without a gallery.
        std::function<void(const QUrl&)> openURL;
        QString galleryURL; // skillsmarket::galleryURL() when empty
        QLocale locale; // letter case in the search
        QTimeZone timeZone = QTimeZone::systemTimeZone(); // an own skill's written dates
    };

    explicit SkillsMarketPageModel(Services services, QObject* parent = nullptr);
    ~SkillsMarketPageModel() override;

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    int category() const;
    // Pressing the chip that is on keeps it on; only -1 ("All") clears it.
    void setCategory(int category);
    QStringList categories() const;
    QStringList tools() const;

    MarketSkillListModel* official() const { return m_official; }
    MarketSkillListModel* more() const { return m_more; }
    bool nothingMatches() const { return m_official->rowCount() == 0 && m_more->rowCount() == 0; }
    SkillListModel* mine() const { return m_mine; }
    int mineCount() const;
    SkillDetail* detail() const { return m_detail; }
    SkillImportPreview* importPreview() const { return m_import; }
    QString message() const { return m_message.value_or(QString()); }
    bool hasMessage() const { return m_message.has_value(); }
    bool toolConnected() const { return m_toolConnected; }
    bool canImport() const { return bool(m_services.pickFile); }
    bool canSubmit() const;
    QString submitTip() const;

    // Whether a catalogue skill passes the category and the search text:
    // name or summary contain the text ignoring letter case (accents count),
    // or the command contains the lower-cased text. The text is not trimmed.
    bool matches(const skillsmarket::MarketSkill& skill) const;
    QList<skillsmarket::MarketSkill> filtered() const;
    const MarketInstalls& installed() const { return m_installed; }

    // Looks at every catalogue skill in both tools, reloads Mine and starts
    // the registration check. The view calls it when it comes on screen.
    Q_INVOKABLE void refresh();
    // Opens the detail sheet of a catalogue skill by its id.
    Q_INVOKABLE void open(const QString& id);
    void toggle(const skillsmarket::MarketSkill& skill, skillsmarket::Target target);
    // Writes the own skill of `row` in Mine into a tool's skills folder,
    // under the slug an export of all would give it.
    Q_INVOKABLE void installOwn(int row, int tool);
    Q_INVOKABLE void importSkill();
    // Reads a picked file off the main thread; what importSkill does after
    // the panel. The preview opens when the text has come back.
    void importFile(const QString& path);
    void installImported(skillsmarket::Target target);
    Q_INVOKABLE void submit();

signals:
    void tabChanged();
    void filterChanged();
    void mineChanged();
    void messageChanged();
    void toolConnectedChanged();

private:
    QString skillsFolder(skillsmarket::Target target) const;
    QString galleryURL() const;
    void applyFilter();
    void showDetail();
    void setMessage(const QString& message);
    // A picked file's text, read and within the limit.
    void imported(const QString& text);

    Services m_services;
    Tab m_tab = Tab::Discover;
    QString m_query;
    std::optional<skillsmarket::MarketSkill::Category> m_category;
    MarketInstalls m_installed;
    std::optional<QString> m_message;
    bool m_toolConnected = true;
    MarketSkillListModel* m_official;
    MarketSkillListModel* m_more;
    SkillListModel* m_mine;
    SkillDetail* m_detail;
    SkillImportPreview* m_import;
};

// The desktop's open panel for one SKILL.md (Markdown or plain text); none
// when cancelled. Modal, main thread.
std::optional<QString> askForSkillFile();

} // namespace tavrik
