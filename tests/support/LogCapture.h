#pragma once

// Collects the lines Qt's logging receives while it lives, to check what a
// person would find in the journal: at which level, in which category. One
// at a time; the handler in place before it is restored (and still called).
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace tavrik::test {

class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture()
    {
        instance() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // Lines at `type` or above (debug < info < warning < critical < fatal).
    std::vector<Line> atLeast(QtMsgType type) const
    {
        std::vector<Line> found;
        for (const Line& line : lines())
            if (rank(line.type) >= rank(type))
                found.push_back(line);
        return found;
    }
    std::vector<Line> containing(const QString& text) const
    {
        std::vector<Line> found;
        for (const Line& line : lines())
            if (line.message.contains(text))
                found.push_back(line);
        return found;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

    static int rank(QtMsgType type)
    {
        switch (type) {
        case QtDebugMsg:
            return 0;
        case QtInfoMsg:
            return 1;
        case QtWarningMsg:
            return 2;
        case QtCriticalMsg:
            return 3;
        case QtFatalMsg:
            return 4;
        }
        return 0;
    }

private:
    static LogCapture*& instance()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        LogCapture* self = instance();
        if (!self)
            return;
        {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines.push_back({type, QString::fromLatin1(context.category ? context.category : ""), message});
        }
        if (self->m_previous)
            self->m_previous(type, context, message);
    }

    mutable QMutex m_mutex;
    std::vector<Line> m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace tavrik::test
