#pragma once

#include <string>
#include <vector>

namespace tavrik::test {

// A program run to its end as a child process.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args` in a clean environment (LC_ALL=C.UTF-8, TZ=UTC, HOME set
// to `home`) plus `env` ("NAME=value"), feeding `input` to its standard input.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const std::string& home, const std::string& input = {});

// The same with standard input, output and error on a pseudo-terminal; the
// terminal's output (both streams) lands in `out`.
RunResult runOnTerminal(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& home);

// A private temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::string m_path;
};

} // namespace tavrik::test
