# `make deb`: a Debian package of the installed tree (cmake/KestruneInstall.cmake) under /usr.
# Its scripts register the virtual camera module with OpenNI on configure and unregister it
# before removal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Head pose tracking in depth video with a random regression forest")
set(CPACK_PACKAGE_DESCRIPTION "Kestrune tracks human heads in depth video from a Kinect-class camera read \
through OpenNI 1.5: a C++ library with a Java binding (orvel.kestrune.Kestrune), the kestrune-host \
application, the command-line tools, an OpenNI virtual depth camera that plays recordings, and a \
bundled forest in /usr/share/kestrune.")
set(CPACK_PACKAGE_CONTACT "Kestrune maintainers <maintainers@kestrune.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The shared libraries' packages from dpkg-shlibdeps; niReg for the scripts and the JVM of
# kestrune-host by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "openni-utils, openjdk-17-jre-headless")

set(KESTRUNE_VIRTUALCAM_MODULE ${CPACK_PACKAGING_INSTALL_PREFIX}/${KESTRUNE_INSTALL_MODULEDIR}/libkestrune-virtualcam.so)
set(debian ${CMAKE_CURRENT_BINARY_DIR}/debian)
configure_file(cmake/debian/postinst.in ${debian}/postinst @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(cmake/debian/prerm.in ${debian}/prerm @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian}/postinst ${debian}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
