// A program for launch tests: writes its working directory and its arguments
// after the first, one a line, to the file the first names. Through a
// temporary name, so the file appears whole.
#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string part = std::string(argv[1]) + ".part";
    std::FILE* file = std::fopen(part.c_str(), "w");
    if (!file)
        return 1;
    char cwd[4096];
    std::fprintf(file, "%s\n", ::getcwd(cwd, sizeof cwd) ? cwd : "");
    for (int i = 2; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    return std::rename(part.c_str(), argv[1]) == 0 ? 0 : 1;
}
