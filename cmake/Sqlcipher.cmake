# SQLCipher 4 (static, with FTS5) from the private prefix. Debian 12's own sqlcipher
# is 3.4 without FTS5; its headers in /usr/include/sqlcipher must never be used, so
# the prefix's include folder is the only one given.
set(SQLCIPHER_LIBRARY "${TAVRIK_DEPS_PREFIX}/lib/libsqlcipher.a")
set(SQLCIPHER_INCLUDE_DIR "${TAVRIK_DEPS_PREFIX}/include/sqlcipher")
if(NOT EXISTS "${SQLCIPHER_LIBRARY}" OR NOT EXISTS "${SQLCIPHER_INCLUDE_DIR}/sqlite3.h")
  message(FATAL_ERROR "SQLCipher 4 is not in ${TAVRIK_DEPS_PREFIX}; run scripts/setup-deps first.")
endif()
find_package(ZLIB REQUIRED)
add_library(tavrik_sqlcipher STATIC IMPORTED GLOBAL)
set_target_properties(tavrik_sqlcipher PROPERTIES IMPORTED_LOCATION "${SQLCIPHER_LIBRARY}")
target_include_directories(tavrik_sqlcipher INTERFACE "${SQLCIPHER_INCLUDE_DIR}")
target_compile_definitions(tavrik_sqlcipher INTERFACE SQLITE_HAS_CODEC)
target_link_libraries(tavrik_sqlcipher INTERFACE OpenSSL::Crypto ZLIB::ZLIB Threads::Threads m ${CMAKE_DL_LIBS})
add_library(Tavrik::SQLCipher ALIAS tavrik_sqlcipher)
