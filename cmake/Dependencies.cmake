# Every dependency comes from a Debian package; scripts/deps installs them.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(CLI11 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Iconv REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# SQLite is linked in whole: a shared one would be loaded at every start of the
# window, which opens the check store only when a check is first recorded.
find_library(SQLITE3_STATIC NAMES libsqlite3.a REQUIRED)
add_library(velmora_sqlite3 INTERFACE)
target_include_directories(velmora_sqlite3 INTERFACE ${SQLITE3_INCLUDE_DIRS})
target_link_libraries(velmora_sqlite3 INTERFACE ${SQLITE3_STATIC} ZLIB::ZLIB m Threads::Threads
  ${CMAKE_DL_LIBS})

if(VELMORA_BUILD_APP)
  # Charts only for the tracking tab's plugin; the program itself does not link it.
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Charts Network WebEngineWidgets DBus)
endif()

if(VELMORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  if(VELMORA_BUILD_APP)
    find_package(Qt6 REQUIRED COMPONENTS Test)
  endif()
endif()

if(VELMORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
