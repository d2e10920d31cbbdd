# The install layout: `cmake --install BUILD [--prefix DIR]` puts the game in bin/, its resources in
# share/keelwright/, and the desktop entry (which also opens keelwright:// invitation links), the
# icon and the AppStream metadata where desktops look for them. `cpack` in the build folder makes a
# Debian package of the same files. The game finds its resources from its own executable, so the
# installed tree may be moved as a whole.
if(EMSCRIPTEN OR NOT TARGET keelwright)
  return()
endif()
include(GNUInstallDirs)

set(KW_APP_ID org.keelwright.KeelWright)
set(KW_DATA_DIR ${CMAKE_INSTALL_DATADIR}/keelwright)

# Where an installed executable finds the resources, relative to its own folder.
file(RELATIVE_PATH KW_RESOURCES_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/keelwright)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/core/ResourceFolder.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS KW_RESOURCES_FROM_BINDIR="${KW_RESOURCES_FROM_BINDIR}")

# The build tree's game reads the source folder's resources through a link beside it, so edits to a
# table show at the next start, from any working folder.
get_target_property(KW_GAME_DIR keelwright BINARY_DIR)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/resources ${KW_GAME_DIR}/resources SYMBOLIC COPY_ON_ERROR)

install(TARGETS keelwright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${KW_DATA_DIR} COMPONENT game)
set(KW_PACKAGING ${CMAKE_SOURCE_DIR}/packaging/linux)
install(FILES ${KW_PACKAGING}/${KW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${KW_PACKAGING}/${KW_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
  COMPONENT game)
install(FILES ${KW_PACKAGING}/${KW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

# The installed game started headless from another folder, in Hebrew (scripts/install-check).
add_test(NAME install_layout COMMAND ${CMAKE_SOURCE_DIR}/scripts/install-check ${CMAKE_BINARY_DIR})
set_tests_properties(install_layout PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 120)

# cpack -G DEB: the game's package for Debian 12 (scripts/package builds it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keelwright)
set(CPACK_PACKAGE_VENDOR "KeelWright")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Naval grid battles with tactical cards")
set(CPACK_PACKAGE_DESCRIPTION "Two captains hide fleets on a ten by ten grid and take turns firing, with
Classic rules or Extreme rules with energy and tactical cards: lessons, practice against computer
captains, a campaign, casual and ranked matches and private rooms. English and Hebrew.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL game)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KeelWright developers <keelwright@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the game links come from dpkg-shlibdeps; the fonts are read through fontconfig
# (DejaVu draws Latin and Hebrew).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fontconfig")
include(CPack)
