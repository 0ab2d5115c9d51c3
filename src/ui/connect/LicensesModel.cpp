#include "ui/connect/LicensesModel.h"

#include "common/MainThread.h"

#include <QFile>

#include <algorithm>

namespace tavrik {

namespace {

using namespace Qt::Literals::StringLiterals;

// Between two documents of one entry.
const QString kSeparator = u"\n\n"_s + QString(10, QChar(0x2014)) + u"\n\n"_s;

std::vector<LicenseEntry> makeTable()
{
    return {
        {u"embeddinggemma"_s,
         u"EmbeddingGemma"_s,
         u"The “Search by meaning” model (downloaded on request). Your use of it is subject to the Gemma Terms of Use, including the "
         "Gemma Prohibited Use Policy they refer to. Google publishes both; “Open the terms” shows them in your browser."_s,
         u"Gemma Terms of Use"_s,
         // Google does not license the terms for redistribution.
         {},
         u"ai.google.dev/gemma/terms"_s,
         QUrl(u"https://ai.google.dev/gemma/terms"_s)},
        {u"qwen3"_s,
         u"Qwen3"_s,
         u"The “Tavrik model (standard)” that answers and summarizes (downloaded on request). Copyright Alibaba Cloud; unmodified "
         "GGUF conversion."_s,
         u"Apache License 2.0"_s,
         {u"apache-2.0"_s},
         u"huggingface.co/Qwen"_s},
        {u"whisper"_s,
         u"Whisper large-v3-turbo"_s,
         u"The “Meeting transcription” model that writes down meetings in any language (downloaded on request). Copyright OpenAI; "
         "ggml conversion by the whisper.cpp authors."_s,
         u"MIT"_s,
         {u"openai-whisper"_s},
         u"github.com/openai/whisper"_s},
        {u"whisper.cpp"_s,
         u"whisper.cpp"_s,
         u"The engine that runs the transcription model inside the app."_s,
         u"MIT"_s,
         {u"whisper.cpp"_s},
         u"github.com/ggml-org/whisper.cpp"_s},
        {u"llama.cpp"_s,
         u"llama.cpp"_s,
         u"The engine that runs the models inside the app."_s,
         u"MIT"_s,
         {u"llama.cpp"_s},
         u"github.com/ggml-org/llama.cpp"_s},
        {u"sqlcipher"_s,
         u"SQLCipher"_s,
         u"Encryption of the database at rest."_s,
         u"BSD-style"_s,
         {u"sqlcipher"_s},
         u"github.com/sqlcipher/sqlcipher"_s},
        {u"fonts"_s,
         u"Bricolage Grotesque and DM Sans"_s,
         u"The bundled typefaces."_s,
         u"SIL Open Font License 1.1"_s,
         {u"ofl-bricolage-grotesque"_s, u"ofl-dm-sans"_s},
         u"fonts.google.com"_s},
        // The libraries of the third-party notices, in their order there.
        {u"qt"_s,
         u"Qt"_s,
         u"The application framework: windows, views and the tray icon."_s,
         u"GNU LGPL 3.0"_s,
         {u"lgpl-3.0"_s, u"gpl-3.0"_s},
         u"qt.io/licensing"_s},
        {u"openssl"_s,
         u"OpenSSL"_s,
         u"The encryption of keys, recordings and backups."_s,
         u"Apache License 2.0"_s,
         {u"apache-2.0"_s},
         u"github.com/openssl/openssl"_s},
        {u"ffmpeg"_s,
         u"FFmpeg"_s,
         u"Reading and writing the screen recordings and meeting audio."_s,
         u"GNU GPL 2.0 or later"_s,
         {u"gpl-2.0"_s},
         u"ffmpeg.org/legal.html"_s},
        {u"x264"_s,
         u"x264"_s,
         u"The H.264 encoder FFmpeg uses."_s,
         u"GNU GPL 2.0 or later"_s,
         {u"gpl-2.0"_s},
         u"code.videolan.org/videolan/x264"_s},
        {u"x265"_s,
         u"x265"_s,
         u"The HEVC encoder of the screen recordings."_s,
         u"GNU GPL 2.0 or later"_s,
         {u"gpl-2.0"_s},
         u"bitbucket.org/multicoreware/x265_git"_s},
        {u"tesseract"_s,
         u"Tesseract"_s,
         u"Reading the text on screen when an app does not give it."_s,
         u"Apache License 2.0"_s,
         {u"apache-2.0"_s},
         u"github.com/tesseract-ocr/tesseract"_s},
        {u"nlohmann-json"_s,
         u"JSON for Modern C++"_s,
         u"The JSON of exports, the local API and the companions."_s,
         u"MIT"_s,
         {u"nlohmann-json"_s},
         u"github.com/nlohmann/json"_s},
        {u"libsecret"_s,
         u"libsecret"_s,
         u"The keyring that holds the database key."_s,
         u"GNU LGPL 2.1 or later"_s,
         {u"lgpl-2.1"_s},
         u"gitlab.gnome.org/GNOME/libsecret"_s},
        {u"poppler"_s,
         u"Poppler"_s,
         u"Reading the text of PDF documents."_s,
         u"GNU GPL 2.0 or 3.0"_s,
         {u"gpl-2.0"_s, u"gpl-3.0"_s},
         u"poppler.freedesktop.org"_s},
        {u"system"_s,
         u"Other libraries of the system"_s,
         u"libzip, Compact Language Detector 2, FFTW, libcurl, the calendar library, XCB, PulseAudio, AT-SPI, Leptonica and GLib, "
         "linked as the system ships them."_s,
         u"Each under its own license"_s,
         {u"third-party-notices"_s},
         u"tracker.debian.org"_s},
    };
}

} // namespace

const std::vector<LicenseEntry>& LicenseEntry::all()
{
    static const std::vector<LicenseEntry> table = makeTable();
    return table;
}

QString LicenseEntry::licenseText(const QString& folder) const
{
    QStringList texts;
    for (const QString& name : files) {
        QFile file(folder + u'/' + name + u".txt"_s);
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
    }
    return texts.join(kSeparator);
}

LicensesModel::LicensesModel(std::function<void()> show, QString folder, QObject* parent)
    : QAbstractListModel(parent)
    , m_show(std::move(show))
    , m_folder(std::move(folder))
    , m_selectedID(LicenseEntry::all().front().id)
{
}

int LicensesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(LicenseEntry::all().size());
}

QVariant LicensesModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const LicenseEntry& entry = LicenseEntry::all().at(std::size_t(index.row()));
    switch (role) {
    case IdRole:
        return entry.id;
    case NameRole:
        return entry.name;
    case LicenseRole:
        return entry.license;
    case SelectedRole:
        return entry.id == m_selectedID;
    default:
        return {};
    }
}

QHash<int, QByteArray> LicensesModel::roleNames() const
{
    return {{IdRole, "entryID"}, {NameRole, "name"}, {LicenseRole, "license"}, {SelectedRole, "selected"}};
}

void LicensesModel::setSelectedID(const QString& id)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (id == m_selectedID)
        return;
    const auto& table = LicenseEntry::all();
    const auto rowOf = [&table](const QString& wanted) {
        return int(std::find_if(table.begin(), table.end(), [&wanted](const LicenseEntry& e) { return e.id == wanted; }) - table.begin());
    };
    const int before = rowOf(m_selectedID);
    m_selectedID = id;
    const int after = rowOf(id);
    // Only the two rows whose highlight moved.
    for (const int row : {before, after})
        if (row < int(table.size()))
            emit dataChanged(index(row), index(row), {SelectedRole});
    emit selectedIDChanged();
}

const LicenseEntry* LicensesModel::selected() const
{
    for (const LicenseEntry& entry : LicenseEntry::all())
        if (entry.id == m_selectedID)
            return &entry;
    return nullptr;
}

QString LicensesModel::name() const
{
    const LicenseEntry* entry = selected();
    return entry ? entry->name : QString();
}

QString LicensesModel::subtitle() const
{
    const LicenseEntry* entry = selected();
    return entry ? entry->license + u" · "_s + entry->source : QString();
}

QString LicensesModel::what() const
{
    const LicenseEntry* entry = selected();
    return entry ? entry->what : QString();
}

QString LicensesModel::shownText() const
{
    const LicenseEntry* entry = selected();
    if (!entry)
        return {};
    const QString text = entry->licenseText(m_folder);
    if (!text.isEmpty())
        return text;
    if (entry->termsURL.isValid())
        return kPublishedText + entry->termsURL.toString();
    return kMissingText;
}

bool LicensesModel::canOpenTerms() const
{
    const LicenseEntry* entry = selected();
    return m_openURL && entry && entry->termsURL.scheme() == u"https";
}

void LicensesModel::openTerms()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (canOpenTerms())
        m_openURL(selected()->termsURL);
}

void LicensesModel::open(const QString& id)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto& table = LicenseEntry::all();
    if (std::any_of(table.begin(), table.end(), [&id](const LicenseEntry& entry) { return entry.id == id; }))
        setSelectedID(id);
    if (m_show)
        m_show();
}

} // namespace tavrik
