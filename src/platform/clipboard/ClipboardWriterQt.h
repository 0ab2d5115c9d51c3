#pragma once

#include "platform/clipboard/ClipboardWriter.h"

namespace tavrik {

// Qt's clipboard, which serves the X11 selection while the process runs.
// Without a running GUI application the write is dropped.
class ClipboardWriterQt final : public ClipboardWriter {
public:
    void write(std::unique_ptr<QMimeData> data) override;
};

} // namespace tavrik
