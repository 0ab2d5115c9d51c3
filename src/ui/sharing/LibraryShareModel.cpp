#include "ui/sharing/LibraryShareModel.h"

#include "capture/ClipboardWatcher.h"
#include "common/MainThread.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"
#include "sharing/ShareError.h"
#include "sharing/TavrikAccount.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

const QString kFailedTitle = QStringLiteral("That did not work.");
const QString kFullTitle = QStringLiteral("Your library is full.");

// The caption under the rows for each visibility, in share::Visibility order.
const QString kCaptions[] = {
    QStringLiteral("Private. The link opens only for you when you are signed in."),
    QStringLiteral("Invited people open it from their e-mail, or signed in with that address."),
    QStringLiteral("Anyone who has the link can open it. It is not listed or indexed anywhere."),
};

std::optional<share::Visibility> visibilityFromInt(int value)
{
    switch (value) {
    case int(share::Visibility::isPrivate):
        return share::Visibility::isPrivate;
    case int(share::Visibility::people):
        return share::Visibility::people;
    case int(share::Visibility::link):
        return share::Visibility::link;
    }
    return std::nullopt;
}

// Only spaces and tabs: a line feed alone still counts as something typed.
bool blankOfSpacesAndTabs(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace

LibraryShareModel::LibraryShareModel(Embedding embedding, Services services, QObject* parent)
    : QObject(parent)
    , m_embedding(std::move(embedding))
    , m_services(std::move(services))
    , m_slug(m_embedding.slug)
{
    Q_ASSERT(m_services.service);
    QObject::connect(&service().account(), &TavrikAccount::changed, this, &LibraryShareModel::accountChanged);
    QObject::connect(&service(), &ShareService::configuredChanged, this, [this] {
        emit changed();
        // Set up (or not) anew: what was loaded, or failed to, says nothing now.
        if (m_loadedKey)
            load();
    });
}

LibraryShareModel::~LibraryShareModel() = default;

const TavrikAccount& LibraryShareModel::account() const
{
    return service().account();
}

LibraryShareModel::Situation LibraryShareModel::situation() const
{
    if (!service().isConfigured())
        return Situation::notSetUp;
    if (!account().linked())
        return Situation::notConnected;
    if (m_slug)
        return Situation::uploaded;
    return m_uploading ? Situation::uploading : Situation::readyToUpload;
}

LibraryShareModel::Part LibraryShareModel::part() const
{
    switch (situation()) {
    case Situation::notSetUp:
        return Part::NotSetUp;
    case Situation::notConnected:
        return Part::NotConnected;
    case Situation::readyToUpload:
    case Situation::uploading:
        return Part::Upload;
    case Situation::uploaded:
        return Part::Uploaded;
    }
    return Part::NotSetUp;
}

QString LibraryShareModel::loadingKey() const
{
    return (account().linked() ? QStringLiteral("true-") : QStringLiteral("false-")) + m_slug.value_or(QString());
}

void LibraryShareModel::setSlug(const std::optional<QString>& slug)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (slug == m_slug)
        return;
    m_slug = slug;
    // An item loaded for another slug would lend this one its link and its
    // visibility until the new load answers.
    m_item.reset();
    emit changed();
    reloadIfKeyChanged();
}

void LibraryShareModel::appeared()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_loadedKey != loadingKey())
        load();
}

void LibraryShareModel::accountChanged()
{
    emit changed();
    reloadIfKeyChanged();
}

void LibraryShareModel::reloadIfKeyChanged()
{
    if (m_loadedKey && *m_loadedKey != loadingKey())
        load();
}

void LibraryShareModel::load()
{
    m_loadedKey = loadingKey();
    const int generation = ++m_loadGeneration;
    const bool hadProblem = m_problem.has_value();
    m_problem.reset();
    if (hadProblem)
        emit changed();
    if (!service().isConfigured() || !account().linked() || !m_slug)
        return;
    QPointer<LibraryShareModel> self(this);
    service().item(*m_slug, [self, generation](ShareResult<share::Item> result) {
        // A load the key has moved past (or the panel gone) says nothing.
        if (!self || generation != self->m_loadGeneration)
            return;
        if (result.ok()) {
            self->m_item = std::move(result.value);
        } else if (result.failure.message == ShareError::kNotFound) {
            if (self->m_embedding.onRemoved)
                self->m_embedding.onRemoved();
            return;
        } else {
            self->m_problem = result.failure.message;
        }
        emit self->changed();
    });
}

bool LibraryShareModel::connecting() const
{
    return account().connecting();
}

QString LibraryShareModel::codeText() const
{
    const std::optional<QString>& code = account().code();
    return code ? QStringLiteral("Code ") + TavrikAccount::displayCode(*code) : QString();
}

QString LibraryShareModel::accountProblem() const
{
    return account().problemText();
}

bool LibraryShareModel::canSignUp() const
{
    return m_services.urlOpener && service().isAllowed(service().client().siteURL(QStringLiteral("signup")));
}

QString LibraryShareModel::notSetUpText()
{
    return ShareError::kNotSetUp;
}

void LibraryShareModel::openSharingSettings()
{
    if (m_services.openSharingSettings)
        m_services.openSharingSettings();
}

QString LibraryShareModel::uploadNoticeTitle() const
{
    return m_embedding.kind == Kind::video ? QStringLiteral("The video leaves your computer.")
                                           : QStringLiteral("This meeting page leaves your computer.");
}

QString LibraryShareModel::uploadNoticeMessage() const
{
    const std::optional<QString>& email = account().email();
    return QStringLiteral("It is kept in ") + email.value_or(QStringLiteral("your account")) + QStringLiteral("'s library on ")
        + service().siteName() + QStringLiteral(", visible only to you until you share it.");
}

QString LibraryShareModel::progressText() const
{
    if (m_embedding.kind == Kind::meeting)
        return QStringLiteral("Uploading\u2026");
    // Cut, not rounded: 0.999 is not yet 100 %.
    return QStringLiteral("Uploading\u2026 %1%").arg(qint64(std::floor(m_progress * 100)));
}

QString LibraryShareModel::problemTitle() const
{
    return m_limitReached ? kFullTitle : kFailedTitle;
}

int LibraryShareModel::visibility() const
{
    return int(m_item ? m_item->visibility : share::Visibility::isPrivate);
}

QString LibraryShareModel::visibilityCaption() const
{
    return kCaptions[visibility()];
}

QVariantList LibraryShareModel::invites() const
{
    QVariantList rows;
    if (!m_item)
        return rows;
    for (const share::Invite& invite : m_item->invites)
        rows.append(QVariantMap{{QStringLiteral("email"), invite.email}, {QStringLiteral("viewed"), invite.viewed}});
    return rows;
}

void LibraryShareModel::setEmails(const QString& emails)
{
    if (emails == m_emails)
        return;
    m_emails = emails;
    emit changed();
}

void LibraryShareModel::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit changed();
}

bool LibraryShareModel::canSend() const
{
    return !m_busy && !blankOfSpacesAndTabs(m_emails);
}

QString LibraryShareModel::copyHelp() const
{
    return visibility() == int(share::Visibility::isPrivate) ? QStringLiteral("The link opens only for you, signed in.")
                                                             : QStringLiteral("Copy the link");
}

QString LibraryShareModel::removeMessage() const
{
    return QStringLiteral("It is deleted from ") + service().siteName()
        + QStringLiteral(" and everyone you shared it with loses access. Your copy on this computer stays.");
}

QString LibraryShareModel::link() const
{
    if (m_item)
        return m_item->url;
    if (!m_slug)
        return {};
    return service().client().siteURL(QStringLiteral("r/") + *m_slug).toString();
}

QStringList LibraryShareModel::splitAddresses(const QString& text)
{
    // Tabs and other white space stay inside a part.
    static const QRegularExpression separators(QStringLiteral("[ ,;\n]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

void LibraryShareModel::connectAccount()
{
    service().account().connect();
}

void LibraryShareModel::cancelConnect()
{
    service().account().cancel();
}

void LibraryShareModel::signUp()
{
    service().openPage(m_services.urlOpener.get(), service().client().siteURL(QStringLiteral("signup")));
}

void LibraryShareModel::startUpload()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_embedding.upload || m_uploading)
        return;
    m_problem.reset();
    m_limitReached = false;
    m_uploading = true;
    m_progress = 0;
    emit changed();

    // The upload outlives the panel: the window's callback is captured by
    // value, the panel only through a guard.
    QPointer<LibraryShareModel> self(this);
    auto progress = [self](double fraction) {
        runOnMain(self, [self, fraction] {
            self->m_progress = fraction;
            emit self->changed();
        });
    };
    auto done = [self, onUploaded = m_embedding.onUploaded](ShareResult<share::Created> result) {
        runOnMain([self, onUploaded, result = std::move(result)] {
            if (result.ok() && onUploaded)
                onUploaded(*result.value);
            if (!self)
                return;
            if (!result.ok()) {
                self->m_problem = result.failure.message;
                self->m_limitReached = result.failure.limitReached;
            }
            self->m_uploading = false;
            emit self->changed();
        });
    };
    m_embedding.upload(std::move(progress), std::move(done));
}

void LibraryShareModel::run(const std::function<void(Finish finish)>& change)
{
    m_busy = true;
    m_problem.reset();
    emit changed();
    QPointer<LibraryShareModel> self(this);
    change([self](const std::optional<ShareFailure>& failure) {
        if (!self)
            return;
        if (failure)
            self->m_problem = failure->message;
        self->m_busy = false;
        emit self->changed();
    });
}

void LibraryShareModel::choose(int visibility)
{
    const std::optional<share::Visibility> choice = visibilityFromInt(visibility);
    if (!choice || !m_slug || !m_item || m_busy)
        return;
    QPointer<LibraryShareModel> self(this);
    run([this, self, choice = *choice, slug = *m_slug](const Finish& finish) {
        service().setVisibility(choice, slug, [self, choice, finish](ShareResult<ShareDone> result) {
            if (result.ok() && self && self->m_item)
                self->m_item->visibility = choice;
            finish(result.ok() ? std::nullopt : std::optional(result.failure));
        });
    });
}

void LibraryShareModel::sendInvites()
{
    if (!m_slug)
        return;
    QStringList addresses;
    for (const QString& part : splitAddresses(m_emails)) {
        if (part.contains(u'@'))
            addresses.append(part);
    }
    if (addresses.isEmpty())
        return;
    // No busy check: Return in the address field may start a second change.
    QPointer<LibraryShareModel> self(this);
    run([this, self, addresses, slug = *m_slug](const Finish& finish) {
        service().invite(addresses, m_message, slug, [self, finish](ShareResult<QList<share::Invite>> result) {
            if (result.ok() && self) {
                if (self->m_item) {
                    self->m_item->invites = *result.value;
                    if (self->m_item->visibility == share::Visibility::isPrivate)
                        self->m_item->visibility = share::Visibility::people;
                }
                self->m_emails.clear();
                self->m_message.clear();
            }
            finish(result.ok() ? std::nullopt : std::optional(result.failure));
        });
    });
}

void LibraryShareModel::removeInvite(const QString& email)
{
    if (!m_slug || !m_item)
        return;
    QPointer<LibraryShareModel> self(this);
    run([this, self, email, slug = *m_slug](const Finish& finish) {
        service().removeInvite(email, slug, [self, finish](ShareResult<QList<share::Invite>> result) {
            if (result.ok() && self && self->m_item)
                self->m_item->invites = *result.value;
            finish(result.ok() ? std::nullopt : std::optional(result.failure));
        });
    });
}

void LibraryShareModel::askRemove()
{
    if (m_confirmRemove || !m_slug)
        return;
    m_confirmRemove = true;
    emit changed();
}

void LibraryShareModel::cancelRemove()
{
    if (!m_confirmRemove)
        return;
    m_confirmRemove = false;
    emit changed();
}

void LibraryShareModel::removeItem()
{
    m_confirmRemove = false;
    if (!m_slug)
        return;
    run([this, slug = *m_slug, onRemoved = m_embedding.onRemoved](const Finish& finish) {
        service().deleteItem(slug, [finish, onRemoved](ShareResult<ShareDone> result) {
            // The window forgets the item even when the panel has gone.
            if (result.ok() && onRemoved)
                onRemoved();
            finish(result.ok() ? std::nullopt : std::optional(result.failure));
        });
    });
}

void LibraryShareModel::copyLink()
{
    const QString text = link();
    if (!m_services.clipboard || text.isEmpty())
        return;
    m_services.clipboard->write(ClipboardWatcher::ownText(text));
    if (!m_copied) {
        m_copied = true;
        emit changed();
    }
}

void LibraryShareModel::openLink()
{
    service().openPage(m_services.urlOpener.get(), QUrl(link(), QUrl::StrictMode));
}

} // namespace tavrik
