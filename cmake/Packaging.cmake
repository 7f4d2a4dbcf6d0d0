# Installs Velmora as a desktop program and packs it as a Debian package:
#   bin/           velmora, velmora-check
#   lib/velmora/   the chart and browser engine plugins and the cleaner, which the
#                  programs find relative to themselves (app/install_layout.h), so
#                  an installed tree can be moved as a whole
#   share/         menu entry, icons, AppStream metainfo, manual pages, completion,
#                  the copyright file and the changelog
# `scripts/package` builds the package; tests/package checks one made from the
# test build.
#
# The folders are fixed rather than taken from GNUInstallDirs: the programs look
# for lib/velmora one level above their own folder, whatever the prefix.

set(VELMORA_APP_ID "org.velmora.Velmora")
set(VELMORA_HOMEPAGE "https://velmora.example/" CACHE STRING
    "The project's home page, named in the package and its metainfo")
set(VELMORA_PACKAGE_MAINTAINER "Velmora developers <packages@velmora.example>" CACHE STRING
    "The Debian package's maintainer")

set(_pkg_dir ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_pkg_out})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The release this tree is, from the changelog's latest entry: the package's
# changelog, the metainfo's release and the project's version must agree.
file(STRINGS ${_pkg_dir}/changelog _changelog_head LIMIT_COUNT 1)
string(REGEX MATCH "^velmora \\(([^)]+)\\)" _ignored "${_changelog_head}")
set(VELMORA_RELEASE_VERSION "${CMAKE_MATCH_1}")
file(STRINGS ${_pkg_dir}/changelog _changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) " _ignored
       "${_changelog_trailer}")
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months "${CMAKE_MATCH_2}" _month)
math(EXPR _month "${_month} + 1")
set(_day "${CMAKE_MATCH_1}")
string(LENGTH "${_day}" _day_length)
string(LENGTH "${_month}" _month_length)
if(_day_length EQUAL 1)
  set(_day "0${_day}")
endif()
if(_month_length EQUAL 1)
  set(_month "0${_month}")
endif()
set(VELMORA_RELEASE_DATE "${CMAKE_MATCH_3}-${_month}-${_day}")
if(NOT VELMORA_RELEASE_VERSION STREQUAL PROJECT_VERSION)
  message(WARNING "packaging/changelog names release ${VELMORA_RELEASE_VERSION}, "
                  "the project is ${PROJECT_VERSION}: add an entry for it")
endif()

# The programs and their companions.
install(TARGETS velmora velmora-check RUNTIME DESTINATION bin)
install(TARGETS velmora_rank_chart velmora_browser_engine LIBRARY DESTINATION lib/velmora)
# The cleaner keeps the name the window starts it by. install(TARGETS) cannot
# rename, so it is stripped here as install(TARGETS) would strip it.
install(PROGRAMS $<TARGET_FILE:velmora_cleaner> DESTINATION lib/velmora RENAME CCleaner.exe)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/velmora/CCleaner.exe\")
  endif()")

# The menu entry, its icon and the software centres' description.
install(FILES ${_pkg_dir}/${VELMORA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${_pkg_dir}/icons/velmora.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${VELMORA_APP_ID}.svg)
foreach(_size 48 128 256)
  install(FILES ${_pkg_dir}/icons/velmora-${_size}.png
          DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME ${VELMORA_APP_ID}.png)
endforeach()
configure_file(${_pkg_dir}/${VELMORA_APP_ID}.metainfo.xml.in
               ${_pkg_out}/${VELMORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_pkg_out}/${VELMORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# Manual pages, compressed as Debian keeps them. velmora-check's takes its
# usage and options from the program's own help, so it never falls behind.
add_custom_command(
  OUTPUT ${_pkg_out}/velmora-check.1
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:velmora-check>
          -DTEMPLATE=${_pkg_dir}/man/velmora-check.1.in -DPROJECT_VERSION=${PROJECT_VERSION}
          -DVELMORA_RELEASE_DATE=${VELMORA_RELEASE_DATE} -DOUTPUT=${_pkg_out}/velmora-check.1
          -P ${PROJECT_SOURCE_DIR}/cmake/ManualFromHelp.cmake
  DEPENDS velmora-check ${_pkg_dir}/man/velmora-check.1.in
          ${PROJECT_SOURCE_DIR}/cmake/ManualFromHelp.cmake
  COMMENT "Writing velmora-check's manual page from its help"
  VERBATIM)
set(_gzipped)
configure_file(${_pkg_dir}/man/velmora.1.in ${_pkg_out}/velmora.1 @ONLY)
foreach(_file velmora.1 velmora-check.1 changelog)
  set(_source ${_pkg_out}/${_file})
  if(_file STREQUAL "changelog")
    set(_source ${_pkg_dir}/changelog)
  endif()
  # -n leaves out the name and time, so the same page packs to the same bytes.
  add_custom_command(
    OUTPUT ${_pkg_out}/${_file}.gz
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${_source} ${_pkg_out}/${_file}.gz
    DEPENDS ${_source}
    VERBATIM)
  list(APPEND _gzipped ${_pkg_out}/${_file}.gz)
endforeach()
add_custom_target(velmora_package_files ALL DEPENDS ${_gzipped})
install(FILES ${_pkg_out}/velmora.1.gz ${_pkg_out}/velmora-check.1.gz DESTINATION share/man/man1)

install(FILES ${_pkg_dir}/completions/velmora-check.bash
        DESTINATION share/bash-completion/completions RENAME velmora-check)
install(FILES ${_pkg_dir}/completions/_velmora-check DESTINATION share/zsh/vendor-completions)

install(FILES ${_pkg_dir}/copyright DESTINATION share/doc/velmora)
install(FILES ${_pkg_out}/changelog.gz DESTINATION share/doc/velmora)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rank checker for sellers on the JD marketplace")
# CPack puts the summary above this as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmora tells a seller on which result page and position a product stands
for a search keyword or in a category list of the JD marketplace (京东),
lists every product of the page with its ads, keeps a time-stamped ranking
history and helps write titles from the marketplace's suggested words.
.
Tracked checks can run every morning from the window or from cron with
velmora-check, the command-line front end, which prints text, TSV or JSON.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELMORA_HOMEPAGE}")
# The libraries come from dpkg-shlibdeps; what is loaded by name at run time
# it cannot see: Qt's platform plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The window's Chinese text wants a CJK font; today's script-built result pages
# read best through the seller's own Chromium.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, chromium")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
