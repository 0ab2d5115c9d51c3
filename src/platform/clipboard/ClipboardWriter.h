#pragma once

#include <QMimeData>
#include <QStringList>

#include <memory>

namespace tavrik {

// Puts content on the desktop's clipboard in place of whatever was there.
// The caller builds the data with every format it offers, marks included.
// Main thread.
class ClipboardWriter {
public:
    virtual ~ClipboardWriter() = default;
    virtual void write(std::unique_ptr<QMimeData> data) = 0;
};

// For tests: keeps the plain text and the formats of the last write.
class ClipboardWriterFake final : public ClipboardWriter {
public:
    void write(std::unique_ptr<QMimeData> data) override
    {
        ++writes;
        text = data->text();
        formats = data->formats();
    }

    int writes = 0;
    QString text;
    QStringList formats;
};

} // namespace tavrik
