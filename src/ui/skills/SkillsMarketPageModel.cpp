#include "ui/skills/SkillsMarketPageModel.h"

#include "api/MCPRegistrar.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/SkillStore.h"
#include "skills/Skills.h"
#include "ui/skills/SkillDetail.h"
#include "ui/skills/SkillImportPreview.h"
#include "ui/skills/SkillListModel.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStringDecoder>

#include <iterator>

namespace tavrik {

using namespace Qt::StringLiterals;
using skillsmarket::MarketSkill;
using skillsmarket::Target;

namespace {

std::optional<Target> targetAt(int tool)
{
    if (tool < 0 || tool >= int(std::size(skillsmarket::kTargets)))
        return std::nullopt;
    return skillsmarket::kTargets[tool];
}

} // namespace

SkillsMarketPageModel::SkillsMarketPageModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_official(new MarketSkillListModel(this))
    , m_more(new MarketSkillListModel(this))
    , m_mine(new SkillListModel(m_services.locale, m_services.timeZone, this))
    , m_detail(new SkillDetail(
          [this](Target target) {
              if (const std::optional<MarketSkill> skill = m_detail->skill())
                  toggle(*skill, target);
          },
          [this] { m_detail->show(std::nullopt, {}); }, this))
    , m_import(new SkillImportPreview(
          [this](int tool) {
              if (const std::optional<Target> target = targetAt(tool))
                  installImported(*target);
          },
          this))
{
    connect(m_mine, &QAbstractItemModel::modelReset, this, &SkillsMarketPageModel::mineChanged);
    applyFilter();
}

SkillsMarketPageModel::~SkillsMarketPageModel() = default;

void SkillsMarketPageModel::setTab(Tab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

void SkillsMarketPageModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    applyFilter();
}

int SkillsMarketPageModel::category() const
{
    if (!m_category)
        return -1;
    return int(std::find(std::begin(skillsmarket::kCategories), std::end(skillsmarket::kCategories), *m_category)
               - std::begin(skillsmarket::kCategories));
}

void SkillsMarketPageModel::setCategory(int category)
{
    std::optional<MarketSkill::Category> chosen;
    if (category >= 0 && category < int(std::size(skillsmarket::kCategories)))
        chosen = skillsmarket::kCategories[category];
    if (chosen == m_category)
        return;
    m_category = chosen;
    applyFilter();
}

QStringList SkillsMarketPageModel::categories() const
{
    QStringList labels;
    for (MarketSkill::Category category : skillsmarket::kCategories)
        labels.append(skillsmarket::categoryName(category));
    return labels;
}

QStringList SkillsMarketPageModel::tools() const
{
    QStringList names;
    for (Target target : skillsmarket::kTargets)
        names.append(skillsmarket::targetName(target));
    return names;
}

int SkillsMarketPageModel::mineCount() const
{
    return m_mine->rowCount();
}

QString SkillsMarketPageModel::galleryURL() const
{
    return m_services.galleryURL.isEmpty() ? skillsmarket::galleryURL() : m_services.galleryURL;
}

bool SkillsMarketPageModel::canSubmit() const
{
    return m_services.openURL && !galleryURL().isEmpty();
}

QString SkillsMarketPageModel::submitTip() const
{
    return u"Share a skill in the gallery on "_s + QUrl(galleryURL()).host() + u" (opens your browser)"_s;
}

bool SkillsMarketPageModel::matches(const MarketSkill& skill) const
{
    if (m_category && skill.category != *m_category)
        return false;
    if (m_query.isEmpty())
        return true;
    // Canonically equal spellings meet in NFC; the user's locale decides
    // letter case (a Turkish dotted I), and accents are never dropped.
    const auto folded = [this](const QString& text) { return m_services.locale.toLower(text.normalized(QString::NormalizationForm_C)); };
    const QString query = folded(m_query);
    return folded(skill.name).contains(query) || folded(skill.summary).contains(query) || skill.command.contains(m_query.toLower());
}

QList<MarketSkill> SkillsMarketPageModel::filtered() const
{
    QList<MarketSkill> kept;
    for (const MarketSkill& skill : skillsmarket::catalogue())
        if (matches(skill))
            kept.append(skill);
    return kept;
}

void SkillsMarketPageModel::applyFilter()
{
    QList<MarketSkill> official;
    QList<MarketSkill> more;
    for (const MarketSkill& skill : filtered())
        (skill.official ? official : more).append(skill);
    m_official->setSkills(std::move(official), m_installed);
    m_more->setSkills(std::move(more), m_installed);
    emit filterChanged();
}

QString SkillsMarketPageModel::skillsFolder(Target target) const
{
    if (m_services.homePath.isEmpty())
        return skillsmarket::skillsFolder(target);
    return QDir(m_services.homePath).filePath(target == Target::claude ? u".claude/skills"_s : u".codex/skills"_s);
}

void SkillsMarketPageModel::refresh()
{
    MarketInstalls installed;
    for (const MarketSkill& skill : skillsmarket::catalogue()) {
        QSet<Target>& targets = installed[skill.id];
        for (Target target : skillsmarket::kTargets)
            if (skillsmarket::isInstalled(skill, target, skillsFolder(target)))
                targets.insert(target);
    }
    m_installed = std::move(installed);
    applyFilter();
    showDetail();

    QList<SkillRecord> mine;
    if (std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr) {
        try {
            mine = database->skills().skills();
        } catch (const std::exception& e) {
            qCWarning(lcStorage, "The skills could not be read: %s", e.what());
        }
    }
    m_mine->setSkills(std::move(mine));

    std::function<bool()> claude = m_services.claudeRegistered;
    if (!claude)
        claude = &MCPRegistrar::isClaudeRegistered;
    std::function<bool()> codex = m_services.codexRegistered;
    if (!codex)
        codex = &MCPRegistrar::isCodexRegistered;
    runInBackground(m_services.background, [self = QPointer(this), claude, codex] {
        // Either tool is enough; the second file is read only when needed.
        const bool connected = claude() || codex();
        runOnMain(self, [self, connected] {
            if (self->m_toolConnected == connected)
                return;
            self->m_toolConnected = connected;
            emit self->toolConnectedChanged();
        });
    });
}

void SkillsMarketPageModel::open(const QString& id)
{
    for (const MarketSkill& skill : skillsmarket::catalogue()) {
        if (skill.id == id) {
            m_detail->show(skill, m_installed.value(skill.id));
            return;
        }
    }
}

void SkillsMarketPageModel::showDetail()
{
    if (const std::optional<MarketSkill> skill = m_detail->skill())
        m_detail->show(skill, m_installed.value(skill->id));
}

void SkillsMarketPageModel::toggle(const MarketSkill& skill, Target target)
{
    const QString tool = skillsmarket::targetName(target);
    try {
        if (m_installed.value(skill.id).contains(target)) {
            // A file the market did not write (or one gone since the last
            // look) stays, and the message says so rather than claim a removal.
            if (skillsmarket::remove(skill, target, skillsFolder(target)))
                setMessage(u"Removed "_s + skill.command + u" from "_s + tool + u"."_s);
            else
                setMessage(u"Nothing was removed: "_s + tool + u" has no copy of "_s + skill.command + u" written by Tavrik."_s);
        } else {
            skillsmarket::install(skill, target, skillsFolder(target));
            setMessage(skill.command + u" is installed in "_s + tool + u". Start a new session there to use it."_s);
        }
    } catch (const skills::SkillFileError& e) {
        setMessage(u"Could not change "_s + tool + u"'s skills: "_s + e.sentence());
    }
    refresh();
}

void SkillsMarketPageModel::installOwn(int row, int tool)
{
    const SkillRecord* skill = m_mine->at(row);
    const std::optional<Target> target = targetAt(tool);
    if (!skill || !target)
        return;
    // The folder an export of all gives it, so another skill's file is never replaced.
    const QString slug = skills::exportSlugs(m_mine->skills()).value(row, skills::slug(*skill));
    try {
        skills::writeSkillFile(skillsFolder(*target), slug, skills::markdown(*skill, slug, m_services.locale, m_services.timeZone));
        setMessage(u"\""_s + skill->name + u"\" is in "_s + skillsmarket::targetName(*target) + u"'s skills."_s);
    } catch (const skills::SkillFileError& e) {
        setMessage(u"Could not write the skill: "_s + e.sentence());
    }
}

void SkillsMarketPageModel::importSkill()
{
    if (!m_services.pickFile)
        return;
    if (const std::optional<QString> path = m_services.pickFile())
        importFile(*path);
}

void SkillsMarketPageModel::importFile(const QString& path)
{
    // Any file can be picked, however large: it is read and measured on the
    // pool, and only a text within the limit comes back.
    runInBackground(m_services.background, [self = QPointer(this), path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(file.readAll());
        if (decoder.hasError() || graphemeCount(text) >= kImportLimit)
            return;
        runOnMain(self, [self, text = std::move(text)] { self->imported(text); });
    });
}

void SkillsMarketPageModel::imported(const QString& text)
{
    const std::optional<QString> name = skillsmarket::frontMatter(text);
    if (!name) {
        setMessage(kNotASkill);
        return;
    }
    m_import->show(SkillImportPreview::Shared{text, *name});
}

void SkillsMarketPageModel::installImported(Target target)
{
    const std::optional<SkillImportPreview::Shared> shared = m_import->shared();
    if (!shared)
        return;
    try {
        const QString name = skillsmarket::installFile(shared->markdown, target, skillsFolder(target));
        setMessage(name + u" is installed in "_s + skillsmarket::targetName(target) + u"."_s);
    } catch (const std::exception& e) {
        qCWarning(lcApp, "An imported skill could not be installed: %s", e.what());
        setMessage(kCouldNotInstall);
    }
    m_import->show(std::nullopt);
}

void SkillsMarketPageModel::submit()
{
    if (canSubmit())
        m_services.openURL(QUrl(galleryURL()));
}

void SkillsMarketPageModel::setMessage(const QString& message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

std::optional<QString> askForSkillFile()
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QDir::homePath());
    dialog.setNameFilters({u"Markdown (*.md)"_s, u"Plain text (*.txt *.text)"_s});
    dialog.setWindowTitle(u"Choose a SKILL.md to read before installing"_s);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace tavrik
