#pragma once

#include <QString>

namespace tavrik::test {

// A whisper model with random weights in whisper.cpp's legacy ggml file
// layout: English-only vocabulary size, 16-wide, 2 heads, one encoder and one
// decoder layer, 80 mel bands, 32-bit floats; about 3.5 MB. It loads and runs
// through the whole pipeline; what it writes is noise.
class TinyWhisperModel {
public:
    // Writes the model to `file`; the same seed gives the same bytes. False
    // when the file cannot be written.
    static bool writeTo(const QString& file, unsigned seed = 1);
};

} // namespace tavrik::test
