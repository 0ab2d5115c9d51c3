#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <sys/stat.h>

// Every test program runs with a Qt application object, so queued work and
// runOnMain behave as in the application, and with the application's umask.
int main(int argc, char** argv)
{
    ::umask(077);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a test left on the pool (a recorder's last stop) ends while the
    // application and the program's statics are still there.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
