#pragma once

#include "capture/CaptureMetrics.h"
#include "capture/CapturedFrame.h"
#include "common/SecureBytes.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/Records.h"
#include "storage/SegmentCipher.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace tavrik::test {

// A fresh database in a temporary data folder, with its segments folder, the
// shared metrics and a segment cipher.
class CaptureFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("segments")));
        m_database = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), std::nullopt);
    }

    QString folder() const { return m_dir.path(); }
    QString segmentsFolder() const { return m_dir.filePath(QStringLiteral("segments")); }

    static SecureBytes testKey(std::uint8_t seed = 1)
    {
        SecureBytes key(SegmentCipher::kKeySize);
        for (std::size_t i = 0; i < key.size(); ++i)
            key.data()[i] = std::uint8_t(i * 13 + seed);
        return key;
    }
    static SegmentCipher cipher(std::uint8_t seed = 1) { return SegmentCipher(testKey(seed)); }

    template <class T = std::int64_t, class... Args>
    T scalar(const char* sql, const Args&... args)
    {
        return m_database->read([&](Connection& reader) { return reader.queryValue<T>(sql, args...).value(); });
    }

    static CaptureRecord record(const QString& bundleID, const QString& title, const QString& text,
                                const QDateTime& at = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC))
    {
        CaptureRecord r;
        r.capturedAt = at;
        r.bundleID = bundleID;
        r.appName = bundleID.section(u'.', -1);
        r.windowTitle = title;
        r.source = TextSource::accessibility;
        r.text = text;
        r.textHash = fnv1a64(text);
        return r;
    }

public:
    // A BGRA picture with smooth gradients, blocks and a pattern that moves
    // with `seed`: something an encoder has to work on but can keep close.
    static PixelBufferPtr picture(int width, int height, int seed = 0)
    {
        auto buffer = std::make_shared<PixelBuffer>(width, height, PixelFormat::bgra);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = buffer->row(y);
            for (int x = 0; x < width; ++x) {
                const bool block = ((x + seed * 8) / 32 + y / 32) % 2 == 0;
                row[4 * x + 0] = std::uint8_t(block ? 200 : 40); // blue
                row[4 * x + 1] = std::uint8_t((x * 255) / std::max(width - 1, 1)); // green ramp
                row[4 * x + 2] = std::uint8_t((y * 255) / std::max(height - 1, 1)); // red ramp
                row[4 * x + 3] = 255;
            }
        }
        return buffer;
    }

protected:
    static CapturedFrame frame(const PixelBufferPtr& pixels, const QDateTime& at, std::uint32_t displayID = 0)
    {
        CapturedFrame f;
        f.pixelBuffer = pixels;
        f.capturedAt = at;
        f.displayID = displayID;
        return f;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_database;
    std::shared_ptr<CaptureMetrics> m_metrics = std::make_shared<CaptureMetrics>();
};

} // namespace tavrik::test
