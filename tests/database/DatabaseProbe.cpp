// A second program that opens a store the way the application does: the raw key
// bytes, read from standard input, applied with sqlite3_key before the first
// statement. Prints the number of rows of the table named by the second argument.
// With "--no-key" it opens the file as plain SQLite. Exit status 1 with SQLite's
// message on standard error when the file cannot be read.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: database_probe <file> <table> [--no-key]\n";
        return 2;
    }
    const bool useKey = !(argc > 3 && std::strcmp(argv[3], "--no-key") == 0);
    std::string key;
    if (useKey)
        key.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::cerr << sqlite3_errmsg(db) << "\n";
        return 1;
    }
    if (useKey && sqlite3_key(db, key.data(), int(key.size())) != SQLITE_OK) {
        std::cerr << sqlite3_errmsg(db) << "\n";
        return 1;
    }
    const std::string sql = std::string("SELECT count(*) FROM \"") + argv[2] + "\"";
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) {
        std::cerr << sqlite3_errmsg(db) << "\n";
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return 1;
    }
    std::cout << sqlite3_column_int64(statement, 0) << "\n";
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return 0;
}
