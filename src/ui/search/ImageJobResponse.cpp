#include "ui/search/ImageJobResponse.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>

namespace tavrik {

namespace {

// Carries "done" from the job's thread to the response's; deleted by the job.
class JobRelay : public QObject {
    Q_OBJECT
signals:
    void done();
};

} // namespace

struct ImageJobResponse::State {
    std::atomic_bool cancelled = false;
    // Written by the job before it signals; read by the response after.
    ImageOutcome outcome;
};

ImageJobResponse::ImageJobResponse(Work work, QThreadPool* pool)
    : m_state(std::make_shared<State>())
{
    auto* relay = new JobRelay;
    connect(
        relay, &JobRelay::done, this,
        [this, state = m_state] {
            m_outcome = std::move(state->outcome);
            if (m_outcome.image.isNull() && m_outcome.error.isEmpty())
                m_outcome.error = QStringLiteral("No picture");
            emit finished();
        },
        Qt::QueuedConnection);
    auto job = [work = std::move(work), state = m_state, relay] {
        if (state->cancelled)
            state->outcome.error = QStringLiteral("Cancelled");
        else
            state->outcome = work();
        emit relay->done();
        delete relay;
    };
    if (pool)
        pool->start(std::move(job));
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

ImageJobResponse::~ImageJobResponse() = default;

QQuickTextureFactory* ImageJobResponse::textureFactory() const
{
    return m_outcome.image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_outcome.image);
}

QString ImageJobResponse::errorString() const
{
    return m_outcome.error;
}

void ImageJobResponse::cancel()
{
    m_state->cancelled = true;
}

} // namespace tavrik

#include "ImageJobResponse.moc"
