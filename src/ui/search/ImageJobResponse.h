#pragma once

#include <QImage>
#include <QQuickImageResponse>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

namespace tavrik {

// What one picture request gives: the picture, or why there is none.
struct ImageOutcome {
    QImage image;
    QString error; // set whenever image is null
};

// An image response whose picture `work` makes on `pool`, or on the main
// thread when pool is null (for what is not safe elsewhere, like the icon
// theme). The engine deletes a response only once it has finished, and a
// cancelled one must still finish, so every job ends with finished(); the
// job reaches the response through a queued signal, which Qt drops if the
// response is gone. A job cancelled before it starts does no work.
class ImageJobResponse : public QQuickImageResponse {
    Q_OBJECT
public:
    using Work = std::function<ImageOutcome()>;

    ImageJobResponse(Work work, QThreadPool* pool);
    ~ImageJobResponse() override;

    QQuickTextureFactory* textureFactory() const override;
    QString errorString() const override;
    void cancel() override;

    // The outcome once finished() has been emitted.
    const ImageOutcome& outcome() const { return m_outcome; }

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the job, which may outlive this response
    ImageOutcome m_outcome;
};

} // namespace tavrik
