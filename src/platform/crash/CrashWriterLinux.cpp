#include "platform/crash/CrashWriterLinux.h"

#include <QByteArray>
#include <QDir>
#include <QSysInfo>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace tavrik {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr int kMaxImages = 64;

// Written once by install(), before any handler is set; only read afterwards.
std::string g_pathPrefix; // "<folder>/<procName>-"
std::string g_headerPrefix; // the header object without its closing brace
std::string g_bodyPrefix; // "{\"procName\":...,\"faultingThread\":0"
std::atomic<bool> g_installed{false};
std::atomic<long> g_writerThread{0};

// Large enough for backtrace_symbols_fd's frame-sized buffers and the unwinder.
alignas(16) char g_altStack[256 * 1024];
char g_symbolText[64 * 1024];

struct ImageName {
    const char* text;
    std::size_t length;
};
ImageName g_images[kMaxImages];

// Buffered write(2) into the report; never allocates.
class Out {
public:
    void open(int fd)
    {
        m_fd = fd;
        m_length = 0;
    }
    void put(const char* text, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i) {
            if (m_length == sizeof m_buffer)
                flush();
            if (m_length == sizeof m_buffer)
                return;
            m_buffer[m_length++] = text[i];
        }
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    // The buffered text as a C string, for a writer opened on -1; null when
    // it filled the buffer.
    const char* terminated()
    {
        if (m_length >= sizeof m_buffer)
            return nullptr;
        m_buffer[m_length] = '\0';
        return m_buffer;
    }
    void putNumber(std::uint64_t value, unsigned base = 10, int minDigits = 1)
    {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 || count < minDigits);
        while (count > 0)
            put(&digits[--count], 1);
    }
    // A JSON string: quotes, backslashes and control bytes escaped.
    void putString(const char* text, std::size_t length)
    {
        put("\"");
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\') {
                put("\\");
                put(&text[i], 1);
            } else if (c < 0x20) {
                put("\\u00");
                putNumber(c, 16, 2);
            } else {
                put(&text[i], 1);
            }
        }
        put("\"");
    }
    void flush()
    {
        if (m_fd < 0)
            return;
        std::size_t done = 0;
        while (done < m_length) {
            const ssize_t n = ::write(m_fd, m_buffer + done, m_length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        m_length = 0;
    }

private:
    int m_fd = -1;
    char m_buffer[4096];
    std::size_t m_length = 0;
};
Out g_out;

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    }
    return "SIG?";
}

const char* signalDescription(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "Segmentation fault";
    case SIGBUS:
        return "Bus error";
    case SIGFPE:
        return "Floating-point exception";
    case SIGILL:
        return "Illegal instruction";
    case SIGABRT:
        return "Aborted";
    }
    return "Fatal signal";
}

// The si_code's name; null when it has none here.
const char* codeName(int signal, int code)
{
    switch (code) {
    case SI_USER:
        return "SI_USER";
    case SI_TKILL:
        return "SI_TKILL";
    case SI_QUEUE:
        return "SI_QUEUE";
    }
    if (signal == SIGSEGV && code == SEGV_MAPERR)
        return "SEGV_MAPERR";
    if (signal == SIGSEGV && code == SEGV_ACCERR)
        return "SEGV_ACCERR";
    if (signal == SIGBUS && code == BUS_ADRALN)
        return "BUS_ADRALN";
    if (signal == SIGBUS && code == BUS_ADRERR)
        return "BUS_ADRERR";
    if (signal == SIGBUS && code == BUS_OBJERR)
        return "BUS_OBJERR";
    if (signal == SIGFPE && code == FPE_INTDIV)
        return "FPE_INTDIV";
    if (signal == SIGFPE && code == FPE_INTOVF)
        return "FPE_INTOVF";
    if (signal == SIGFPE && code == FPE_FLTDIV)
        return "FPE_FLTDIV";
    if (signal == SIGFPE && code == FPE_FLTINV)
        return "FPE_FLTINV";
    if (signal == SIGILL && code == ILL_ILLOPC)
        return "ILL_ILLOPC";
    if (signal == SIGILL && code == ILL_ILLOPN)
        return "ILL_ILLOPN";
    if (signal == SIGILL && code == ILL_PRVOPC)
        return "ILL_PRVOPC";
    return nullptr;
}

// UTC civil date of a day count since 1970-01-01 (H. Hinnant's algorithm).
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = std::int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// "2025-12-06 05:46:40 +0000", or with `compact` "20251206T054640Z".
void putTime(Out& out, std::int64_t seconds, bool compact)
{
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t inDay = seconds - days * 86400;
    civilFromDays(days, year, month, day);
    out.putNumber(std::uint64_t(year), 10, 4);
    out.put(compact ? "" : "-");
    out.putNumber(month, 10, 2);
    out.put(compact ? "" : "-");
    out.putNumber(day, 10, 2);
    out.put(compact ? "T" : " ");
    out.putNumber(std::uint64_t(inDay / 3600), 10, 2);
    out.put(compact ? "" : ":");
    out.putNumber(std::uint64_t(inDay / 60 % 60), 10, 2);
    out.put(compact ? "" : ":");
    out.putNumber(std::uint64_t(inDay % 60), 10, 2);
    out.put(compact ? "Z" : " +0000");
}

// The index of the image named by [text, text + length), added when new; -1
// when the table is full.
int imageIndex(int& count, const char* text, std::size_t length)
{
    for (int i = 0; i < count; ++i) {
        if (g_images[i].length == length && std::memcmp(g_images[i].text, text, length) == 0)
            return i;
    }
    if (count == kMaxImages)
        return -1;
    g_images[count] = {text, length};
    return count++;
}

// One frame from a backtrace_symbols_fd line: "path(symbol+0x1a) [0x...]",
// "path(+0x1234) [0x...]" (an offset in the image) or "[0x...]". Only the
// image's file name is kept, never its folder.
void putFrame(Out& out, const char* line, std::size_t length, int& imageCount)
{
    const char* end = line + length;
    for (const char* p = end; p > line; --p) {
        if (*(p - 1) == '[') {
            end = p - 1;
            break;
        }
    }
    while (end > line && end[-1] == ' ')
        --end;
    const char* path = line;
    const char* pathEnd = end;
    const char* inside = end;
    const char* insideEnd = end;
    if (end > line && end[-1] == ')') {
        for (const char* p = end - 1; p > line; --p) {
            if (*(p - 1) == '(') {
                pathEnd = p - 1;
                inside = p;
                insideEnd = end - 1;
                break;
            }
        }
    }
    const char* name = pathEnd;
    while (name > path && name[-1] != '/')
        --name;

    const char* symbolEnd = insideEnd;
    for (const char* p = insideEnd; p > inside; --p) {
        if (*(p - 1) == '+' || *(p - 1) == '-') {
            symbolEnd = p - 1;
            break;
        }
    }
    std::uint64_t offset = 0;
    bool hasOffset = false;
    if (symbolEnd + 3 <= insideEnd && symbolEnd[0] == '+' && symbolEnd[1] == '0' && symbolEnd[2] == 'x') {
        for (const char* p = symbolEnd + 3; p < insideEnd; ++p) {
            const char c = *p;
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                break;
            offset = offset * 16 + unsigned(digit);
            hasOffset = true;
        }
    }

    out.put("{");
    const char* separator = "";
    if (name < pathEnd) {
        const int index = imageIndex(imageCount, name, std::size_t(pathEnd - name));
        if (index >= 0) {
            out.put("\"imageIndex\":");
            out.putNumber(unsigned(index));
            separator = ",";
        }
    }
    if (symbolEnd > inside) {
        out.put(separator);
        out.put("\"symbol\":");
        out.putString(inside, std::size_t(symbolEnd - inside));
    } else if (hasOffset) {
        out.put(separator);
        out.put("\"imageOffset\":");
        out.putNumber(offset);
    }
    out.put("}");
}

// The interrupted instruction's address; null where unknown.
const void* faultingPC(const void* context)
{
    if (!context)
        return nullptr;
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(machine->gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(machine->pc);
#else
    (void)machine;
    return nullptr;
#endif
}

__attribute__((noinline)) void writeReport(int signal, const siginfo_t* info, const void* context)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);

    static Out pathText; // never flushed: the path stays in its buffer
    pathText.open(-1);
    pathText.put(g_pathPrefix.data(), g_pathPrefix.size());
    putTime(pathText, now.tv_sec, true);
    pathText.put("-");
    pathText.putNumber(std::uint64_t(::getpid()));
    pathText.put(".crash");
    const char* path = pathText.terminated();
    if (!path)
        return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    void* frames[kMaxFrames];
    const int frameCount = ::backtrace(frames, kMaxFrames);
    // The stack starts at the interrupted instruction: the unwinder reports
    // it exactly for a signal frame. Without it, skip this function, the
    // handler and the kernel's return trampoline.
    int skipped = 3;
    if (const void* pc = faultingPC(context)) {
        for (int i = 0; i < frameCount; ++i) {
            if (frames[i] == pc) {
                skipped = i;
                break;
            }
        }
    }
    std::size_t symbolLength = 0;
    int symbolPipe[2];
    if (frameCount > skipped && ::pipe2(symbolPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        // Non-blocking: text beyond the pipe's room is dropped, not waited for.
        ::backtrace_symbols_fd(frames + skipped, frameCount - skipped, symbolPipe[1]);
        ::close(symbolPipe[1]);
        for (;;) {
            const ssize_t n = ::read(symbolPipe[0], g_symbolText + symbolLength, sizeof g_symbolText - symbolLength);
            if (n <= 0)
                break;
            symbolLength += std::size_t(n);
        }
        ::close(symbolPipe[0]);
    }

    Out& out = g_out;
    out.open(fd);
    out.put(g_headerPrefix.data(), g_headerPrefix.size());
    out.put(",\"timestamp\":\"");
    putTime(out, now.tv_sec, false);
    out.put("\"}\n");

    out.put(g_bodyPrefix.data(), g_bodyPrefix.size());
    const char* code = codeName(signal, info ? info->si_code : 0);
    out.put(",\"exception\":{\"type\":\"");
    out.put(code ? code : signalName(signal));
    out.put("\",\"signal\":\"");
    out.put(signalName(signal));
    out.put("\"},\"termination\":{\"indicator\":\"");
    out.put(signalDescription(signal));
    // A fault's address says where, not what: no memory is read.
    if (info && info->si_code > 0 && signal != SIGABRT) {
        out.put(" at 0x");
        out.putNumber(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
    }
    out.put("\"},\"threads\":[{\"frames\":[");
    int imageCount = 0;
    const char* line = g_symbolText;
    const char* textEnd = g_symbolText + symbolLength;
    bool first = true;
    while (line < textEnd) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', std::size_t(textEnd - line)));
        if (!lineEnd)
            break; // cut short by the pipe's room
        if (!first)
            out.put(",");
        first = false;
        putFrame(out, line, std::size_t(lineEnd - line), imageCount);
        line = lineEnd + 1;
    }
    out.put("]}],\"usedImages\":[");
    for (int i = 0; i < imageCount; ++i) {
        out.put(i == 0 ? "{\"name\":" : ",{\"name\":");
        out.putString(g_images[i].text, g_images[i].length);
        out.put("}");
    }
    out.put("]}\n");
    out.flush();
    ::fsync(fd);
    ::close(fd);
}

void restoreDefault(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    if (g_writerThread.compare_exchange_strong(expected, self)) {
        writeReport(signal, info, context);
    } else if (expected != self) {
        // Another thread is writing the report and will end the process.
        for (;;)
            ::pause();
    }
    // A crash inside the writer lands here too: no second report.
    restoreDefault(signal);
    // A sent signal (abort, kill) is sent again and arrives, with the default
    // action, once this handler returns; a fault repeats its instruction.
    if (!info || info->si_code <= 0)
        ::raise(signal);
    errno = savedErrno;
}

// mkdir -p with 0700 for every folder it makes; the last one is made 0700 even
// when it existed.
bool makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath()));
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return ::chmod(path.constData(), 0700) == 0;
}

} // namespace

QString CrashWriterLinux::standardFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Tavrik/crashes");
}

QString CrashWriterLinux::osVersion()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion() + u')';
}

bool CrashWriterLinux::install(const QString& folder, const Header& header)
{
    // The report's path must fit the writer's buffer with room for its name.
    if (g_installed.load() || folder.size() > 2048 || !makePrivateFolder(folder))
        return false;
    if (g_installed.exchange(true))
        return false;

    g_pathPrefix = QFile::encodeName(QDir(folder).absolutePath() + u'/' + header.procName + u'-').toStdString();
    const nlohmann::json head = {
        {"app_version", header.appVersion.toStdString()}, {"build_version", header.buildVersion.toStdString()},
        {"os_version", header.osVersion.toStdString()},   {"bundleID", header.bundleID.toStdString()},
        {"name", header.procName.toStdString()},
    };
    g_headerPrefix = head.dump();
    g_headerPrefix.pop_back();
    g_bodyPrefix = "{\"procName\":" + nlohmann::json(header.procName.toStdString()).dump() + ",\"faultingThread\":0";

    // The first backtrace() loads libgcc's unwinder, which allocates; later
    // calls do not.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace tavrik
