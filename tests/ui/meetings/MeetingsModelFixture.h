#pragma once

// The meetings model alone over a real keyed store and a real meetings
// folder, with a real sealed-audio player over a fake sound output; reads
// can be held back, model calls wait until the test runs them, and the
// translator, summarizer and clipboard record what they were given.
#include "ui/meetings/MeetingsViewModel.h"

#include "capture/ClipboardWatcher.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "insights/Commitments.h"
#include "meetings/MeetingAudioTestSupport.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "models/LocalModel.h"
#include "platform/audio/AudioPlaybackFake.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/language/LanguageRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace tavrik::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

inline const QDateTime kBase = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);

class MeetingsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"meetings"_s));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"outside"_s));
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        m_db->meetings().setCommitmentsRecorder([](Connection& writer, std::int64_t id, const QString& title, const QDateTime& madeAt,
                                                   const QStringList& decisions, const QStringList& promises, const QStringList& requests) {
            Commitments::record(writer, id, title, madeAt, decisions, promises, requests);
        });

        LocalModel::Backends backends;
        backends.cloudConfigured = [this](ModelBackend) { return m_modelAvailable; };
        backends.installed = [this](ModelPackage::Kind) -> std::optional<InstalledModel> {
            if (!m_modelAvailable)
                return std::nullopt;
            return InstalledModel{};
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        chooseBackend(ModelBackend::builtIn);
        m_recognizer->hypothesis.reset();
    }

    void chooseBackend(ModelBackend backend)
    {
        LocalModel::Choice choice;
        choice.backend = backend;
        m_model.setChoice(choice);
    }

    QString meetingsFolder() const { return m_dir.filePath(u"meetings"_s); }

    std::unique_ptr<MeetingsViewModel> makeModel()
    {
        MeetingsViewModel::Services services;
        services.database = [this] { return m_open ? m_db : nullptr; };
        services.cipher = [this] { return std::optional(m_cipher); };
        services.meetingsFolder = [this] { return meetingsFolder(); };
        services.clock = &m_clock;
        services.background = [this](std::function<void()> work) {
            if (m_holdReads)
                m_reads.push_back(std::move(work));
            else
                work();
        };
        services.modelBackground = [this](std::function<void()> work) { m_modelCalls.push_back(std::move(work)); };
        services.player = m_player;
        services.model = &m_model;
        services.recognizer = m_recognizer;
        services.translate = [this](const QStringList& lines, const QString& target, const QStringList& context) {
            m_batches.append({lines, target, context});
            Translator::Outcome outcome;
            outcome.engine = m_translatedBy;
            for (const QString& line : lines)
                outcome.texts.append(target + u": "_s + line);
            return outcome;
        };
        services.summarize = [this](const QList<TranscriptSegment>& lines, const QString& language, MeetingTemplate meetingTemplate,
                                    const std::optional<QString>& notes) {
            m_summaryAsked = {int(lines.size()), language, meetingTemplate, notes};
            return m_summary;
        };
        services.clipboard = m_clipboard;
        services.recorder = [this] { return m_recorder; };
        services.syncNotesFolder = [this] { ++m_notesSyncs; };
        services.markdownNote = [](const MeetingRecord& meeting, const QList<TranscriptSegment>& lines) {
            return u"# "_s + meeting.title + u"\n"_s + QString::number(lines.size()) + u" lines\n"_s;
        };
        return std::make_unique<MeetingsViewModel>(std::move(services));
    }

    // Runs what came back to the main thread.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // Runs the model calls waiting, and what they send back, until none is left.
    void runModelCalls()
    {
        for (int round = 0; round < 100 && !m_modelCalls.empty(); ++round) {
            std::function<void()> call = std::move(m_modelCalls.front());
            m_modelCalls.pop_front();
            call();
            settle();
        }
    }
    void runRead(std::size_t index)
    {
        std::function<void()> read = std::move(m_reads[index]);
        m_reads.erase(m_reads.begin() + qsizetype(index));
        read();
        settle();
    }

    std::int64_t addMeeting(const QDateTime& start, double minutes, const QString& title = {}, int lines = 0)
    {
        const std::int64_t id = m_db->meetings().insertMeeting(start, u"en-US"_s);
        m_db->meetings().endMeeting(id, start.addSecs(qint64(minutes * 60)));
        if (!title.isEmpty())
            m_db->meetings().renameMeeting(id, title);
        for (int i = 0; i < lines; ++i)
            addLine(id, start.addSecs(i * 10), start.addSecs(i * 10 + 8), u"Line %1 of %2"_s.arg(i + 1).arg(id));
        return id;
    }
    void addLine(std::int64_t meeting, const QDateTime& at, const QDateTime& endAt, const QString& text, const QString& speaker = u"you"_s)
    {
        TranscriptSegment line;
        line.meetingID = meeting;
        line.at = at;
        line.endAt = endAt;
        line.speaker = speaker;
        line.text = text;
        m_db->meetings().insertTranscriptSegment(line);
    }
    // A sealed recording of `seconds` in the meetings folder under the
    // meeting's name, sealed for `sealedFor`; its path is stored on the row.
    QString addAudio(std::int64_t meeting, double seconds = 3, std::optional<std::int64_t> sealedFor = std::nullopt)
    {
        const QString plain = m_dir.filePath(u"outside/%1.m4a"_s.arg(meeting));
        {
            ManualClock clock;
            MeetingAudioWriter writer(plain, clock);
            test::recordMeeting(writer, clock, seconds);
        }
        const QString path = QDir(meetingsFolder()).filePath(u"%1.m4a.enc"_s.arg(meeting));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(m_cipher.seal(test::readAll(plain), SegmentCipher::meetingAudioID(sealedFor.value_or(meeting))));
        out.close();
        QFile::remove(plain);
        m_db->meetings().setMeetingAudio(meeting, path, out.size());
        return path;
    }
    void reload(MeetingsViewModel& model)
    {
        model.reload(m_db);
        settle();
    }
    void loadAudio(MeetingsViewModel& model)
    {
        model.player()->load();
        for (int i = 0; i < 100 && m_player->loading(); ++i)
            QCoreApplication::processEvents();
        settle();
    }

    struct Batch {
        QStringList lines;
        QString target;
        QStringList context;
    };
    struct SummaryAsked {
        int lines = 0;
        QString language;
        MeetingTemplate meetingTemplate = MeetingTemplate::general;
        std::optional<QString> notes;
    };

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    ManualClock m_clock{kBase.addDays(1)};
    SegmentCipher m_cipher{test::testKey(7)};
    std::shared_ptr<AudioPlaybackFake> m_playback = std::make_shared<AudioPlaybackFake>();
    std::shared_ptr<SealedMeetingAudioPlayer> m_player = std::make_shared<SealedMeetingAudioPlayer>(
        m_playback, m_clock, m_dir.filePath(u"meetings"_s), [](std::function<void()> work) { work(); });
    LocalModel m_model;
    bool m_modelAvailable = true;
    std::shared_ptr<LanguageRecognizerFake> m_recognizer = std::make_shared<LanguageRecognizerFake>();
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    MeetingsViewModel::RecorderState m_recorder;
    bool m_holdReads = false;
    std::deque<std::function<void()>> m_reads;
    std::deque<std::function<void()>> m_modelCalls;
    QList<Batch> m_batches;
    Translator::Engine m_translatedBy = Translator::Engine::model;
    MeetingSummary m_summary;
    std::optional<SummaryAsked> m_summaryAsked;
    int m_notesSyncs = 0;
};

} // namespace tavrik::test
