# make package: what `cmake --install` installs, as a package for users.
# Linux: zelvanor_<version>_amd64.deb, its dependencies computed by
# dpkg-shlibdeps. Windows: a zip with Zelvanor.exe, zelvanor-score.exe and a
# short README. The version is resources/version.h's (cmake/version.cmake).
set(CPACK_PACKAGE_NAME zelvanor)
set(CPACK_PACKAGE_VERSION ${ZELVANOR_VERSION})
set(CPACK_PACKAGE_VENDOR Tobrenk)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "performs a piece on a simulated six-string guitar")
# Lines of at most 80 characters, as Debian's description field wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Zelvanor renders one piece of music sample by sample with a physical model"
  "of six strings that share a bridge, mixes it to stereo with an echo and"
  "plays it, showing a small window with a progress bar while it renders."
  "The companion tool zelvanor-score compiles, decompiles, checks and draws"
  "scores.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # One folder to unpack anywhere: the program, the score tool, a README.
  install(TARGETS Zelvanor zelvanor-score RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/README-windows.txt DESTINATION . RENAME README.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME zelvanor-${ZELVANOR_VERSION}-windows)
  include(CPack)
  if(ZELVANOR_TESTS)
    # Made, unpacked and run under wine (tools/wine-session.sh).
    add_test(NAME windows_zip
             COMMAND ${CMAKE_SOURCE_DIR}/tests/windows_zip_test.sh ${CMAKE_BINARY_DIR}
                     ${ZELVANOR_LINUX_EXE} ${ZELVANOR_HOST_SCORE_TOOL})
  endif()
  return()
endif()

# What Debian asks of every package besides the programs: the copyright and,
# for a package made here (native), the changelog, compressed reproducibly.
set(changelog ${CMAKE_BINARY_DIR}/generated/changelog)
configure_file(${CMAKE_SOURCE_DIR}/resources/changelog.in ${changelog} @ONLY)
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND gzip -9nkf ${changelog}
  DEPENDS ${changelog}
  COMMENT "Compressing the changelog")
add_custom_target(zelvanor_changelog ALL DEPENDS ${changelog}.gz)
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/resources/copyright ${changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tobrenk <zelvanor@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
