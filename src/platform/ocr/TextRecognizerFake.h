#pragma once

#include "platform/ocr/TextRecognizer.h"

#include <functional>
#include <mutex>

namespace tavrik {

// For tests: answers with whatever the test sets and records each call.
class TextRecognizerFake final : public TextRecognizer {
public:
    struct Call {
        int width = 0;
        int height = 0;
        QRect region;
        RecognitionLevel level = RecognitionLevel::fast;
    };

    QStringList supportedLanguages() const override { return m_languages; }
    std::vector<RecognizedLine> recognize(const RecognitionImage& image, const QRect& region, RecognitionLevel level) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({image.width, image.height, region, level});
        if (m_fails)
            throw TextRecognitionError("recognition failed");
        if (m_answer)
            return m_answer(image, region, level);
        return m_lines;
    }

    void setLanguages(QStringList languages) { m_languages = std::move(languages); }
    void setLines(std::vector<RecognizedLine> lines) { m_lines = std::move(lines); }
    void setAnswer(std::function<std::vector<RecognizedLine>(const RecognitionImage&, const QRect&, RecognitionLevel)> answer)
    {
        m_answer = std::move(answer);
    }
    void setFails(bool fails) { m_fails = fails; }
    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    QStringList m_languages{QStringLiteral("en-US"), QStringLiteral("tr-TR")};
    std::vector<RecognizedLine> m_lines;
    std::function<std::vector<RecognizedLine>(const RecognitionImage&, const QRect&, RecognitionLevel)> m_answer;
    bool m_fails = false;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

} // namespace tavrik
