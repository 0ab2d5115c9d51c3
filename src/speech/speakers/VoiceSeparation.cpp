#include "speech/speakers/VoiceSeparation.h"

#include "common/Log.h"
#include "database/Database.h"
#include "speech/speakers/Utterances.h"
#include "speech/speakers/VoiceProfile.h"

#include <exception>

namespace tavrik {

VoiceSeparation::VoiceSeparation(std::int64_t meetingID, std::shared_ptr<Database> database)
    : m_meetingID(meetingID)
    , m_database(std::move(database))
{
}

std::vector<SpeakerSeparation::Line> VoiceSeparation::divide(const std::vector<SpeechRecognizer::Segment>& words,
                                                             const std::vector<float>& samples)
{
    std::vector<Utterances::Word> timed;
    timed.reserve(words.size());
    for (const SpeechRecognizer::Segment& word : words)
        timed.push_back({word.timestamp, word.duration, word.substring});

    std::vector<Line> lines;
    for (const Utterances::Utterance& utterance : Utterances::group(timed, kMaxGap)) {
        int speaker = m_lastVoice;
        bool embedded = false;
        if (utterance.end - utterance.start >= kMinEmbedded) {
            if (const auto embedding = m_embedder.embed(Utterances::slice(samples, utterance.start, utterance.end))) {
                embedded = true;
                speaker = m_clusterer.assign(*embedding);
                m_lastVoice = speaker;
                if (const auto cluster = m_clusterer.speaker(speaker); cluster && m_database) {
                    const QString label = QStringLiteral("others-") + QString::number(speaker);
                    try {
                        m_database->write([&](Connection& db) {
                            return VoiceProfile::storeSpeakerPrint(db, m_meetingID, label, cluster->centroid, cluster->count, true);
                        });
                    } catch (const std::exception& error) {
                        qCWarning(lcApp) << "Speaker print not stored:" << error.what();
                    }
                }
            }
        }
        if (!embedded && speaker == 0) {
            speaker = 1;
            m_lastVoice = 1;
        }
        lines.push_back({utterance.start, utterance.end, speaker, utterance.text});
    }
    return lines;
}

SpeakerSeparationFactory makeSpeakerSeparation()
{
    return [](std::int64_t meetingID, std::shared_ptr<Database> database) -> std::unique_ptr<SpeakerSeparation> {
        return std::make_unique<VoiceSeparation>(meetingID, std::move(database));
    };
}

} // namespace tavrik
