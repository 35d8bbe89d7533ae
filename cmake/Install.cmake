# What `cmake --install` puts in the prefix, and the Debian package CPack builds from it (`make deb`):
# the program, its pipeline module, its menu entry, its icons in the hicolor theme and its
# AppStream metainfo.
include(GNUInstallDirs)

install(TARGETS volnar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where the program looks for it, relative to its own folder (src/CMakeLists.txt).
install(TARGETS volnar-pipeline LIBRARY DESTINATION ${VOLNAR_PIPELINE_MODULE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/volnar.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/io.github.volnar.Volnar.metainfo.xml
  ${PROJECT_BINARY_DIR}/io.github.volnar.Volnar.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/io.github.volnar.Volnar.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${size}x${size}/volnar.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/scalable/volnar.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME volnar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Volnar developers <volnar@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Internet radio player with a Russian interface")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_STRIP_FILES ON)
# The shared libraries come from dpkg-shlibdeps. What is opened at run time is named here: libcurl
# (at the first transfer) and the packages of the GStreamer elements playback needs (souphttpsrc,
# the decoders, pulsesink).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libcurl4, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly, gstreamer1.0-libav, gstreamer1.0-pulseaudio | gstreamer1.0-alsa")
include(CPack)
