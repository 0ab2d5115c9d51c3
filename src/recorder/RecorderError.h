#pragma once

#include "common/UserFacingError.h"

#include <QString>

namespace tavrik {

// A failure of the screen recorder, numbered as the recorder's own errors are:
//  1 no display to record, 2 nothing was recorded, 3 the raw movie did not
//  complete, 4 the recording has no video, 5 the mixdown did not start,
//  6 the mixdown failed while copying, 7 the final file did not complete,
//  8 storage not ready. Those without a sentence of their own read
//  "The operation could not be completed. (Tavrik error N.)".
class RecorderError : public SentenceError {
public:
    RecorderError(int code, const QString& sentence = {})
        : SentenceError(sentence.isEmpty() ? genericSentence(code) : sentence)
        , m_code(code)
    {
    }
    int code() const { return m_code; }

    static QString genericSentence(int code)
    {
        return QStringLiteral("The operation could not be completed. (Tavrik error %1.)").arg(code);
    }

private:
    int m_code;
};

} // namespace tavrik
