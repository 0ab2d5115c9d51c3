// A capture run that is killed: stores frames with their capture rows, says
// "ready" with its segment id, then waits to be killed with SIGKILL.
//
// Arguments: <database file> <segments folder> <frame count>

#include "capture/CaptureMetrics.h"
#include "capture/FrameStore.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

#include <unistd.h>

using namespace tavrik;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    auto database = std::make_shared<Database>(QString::fromLocal8Bit(argv[1]), std::nullopt);
    auto metrics = std::make_shared<CaptureMetrics>();
    SecureBytes key(SegmentCipher::kKeySize);
    FrameStores stores(QString::fromLocal8Bit(argv[2]), database, metrics, SegmentCipher(key));

    const int frames = std::atoi(argv[3]);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC);
    std::optional<FrameRef> ref;
    for (int i = 0; i < frames; ++i) {
        auto picture = std::make_shared<PixelBuffer>(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320 * 4; ++x)
                picture->row(y)[x] = std::uint8_t((x / 4 + y + i * 9) & 0xFF);
        CapturedFrame frame{picture, start.addSecs(i), {}, {}, 0, {}};
        ref = stores.main().append(frame);
        if (!ref)
            return 3;
        CaptureRecord record;
        record.capturedAt = frame.capturedAt;
        record.bundleID = QStringLiteral("org.gnome.Terminal");
        record.windowTitle = QStringLiteral("frame %1").arg(i);
        record.text = record.windowTitle;
        record.textHash = fnv1a64(record.text);
        record.segmentID = ref->segmentID;
        record.frameTime = ref->time;
        database->captures().insertCapture({record});
    }
    std::printf("ready %lld\n", static_cast<long long>(ref->segmentID));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
