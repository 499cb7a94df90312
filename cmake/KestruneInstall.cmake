# `cmake --install build --prefix P`: the library with its headers, CMake package and
# pkg-config file, the Java binding, the tools, the virtual camera and the bundled forest.
# `make deb` packs the same tree (cmake/KestrunePackage.cmake).
include(CMakePackageConfigHelpers)

set(KESTRUNE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrune)
set(KESTRUNE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kestrune)
set(KESTRUNE_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/kestrune)
set(KESTRUNE_INSTALL_JAVADIR ${CMAKE_INSTALL_DATADIR}/java)

install(TARGETS kestrune EXPORT KestruneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/kestrune DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT KestruneTargets NAMESPACE Kestrune:: DESTINATION ${KESTRUNE_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/KestruneConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/KestruneConfig.cmake
  INSTALL_DESTINATION ${KESTRUNE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KestruneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KestruneConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/KestruneConfigVersion.cmake
  DESTINATION ${KESTRUNE_INSTALL_CMAKEDIR})

# Relative to the file itself, so the prefix of `cmake --install --prefix` holds.
file(RELATIVE_PATH KESTRUNE_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" KESTRUNE_PC_TO_PREFIX "${KESTRUNE_PC_TO_PREFIX}")
configure_file(cmake/kestrune.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kestrune.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrune.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The bundled forest, with a configuration whose tree prefix is the installed trees (the
# prefix is known only at install time). The configuration's tokens end at whitespace.
file(GLOB KESTRUNE_TREE_FILES ${PROJECT_SOURCE_DIR}/models/tree[0-9][0-9][0-9].data)
install(FILES ${KESTRUNE_TREE_FILES} DESTINATION ${KESTRUNE_INSTALL_DATADIR}/models)
install(CODE "
  set(models \"\${CMAKE_INSTALL_PREFIX}/${KESTRUNE_INSTALL_DATADIR}/models\")
  if(models MATCHES \"[ \\t\\n]\")
    message(FATAL_ERROR \"the forest configuration cannot name trees under \${models}: it holds whitespace\")
  endif()
  file(READ \"${PROJECT_SOURCE_DIR}/models/forest.cfg\" config)
  string(REGEX REPLACE \"trees_prefix:[ \\t]*[^\\n]*\" \"trees_prefix:    \${models}/tree\" config \"\${config}\")
  set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KESTRUNE_INSTALL_DATADIR}/forest.cfg\")
  message(STATUS \"Installing: \${installed}\")
  file(WRITE \"\${installed}\" \"\${config}\")
")

if(KESTRUNE_BUILD_TOOLS)
  get_property(KESTRUNE_TOOLS GLOBAL PROPERTY KESTRUNE_TOOLS)
  install(TARGETS ${KESTRUNE_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS kestrune_virtualcam LIBRARY DESTINATION ${KESTRUNE_INSTALL_MODULEDIR})
endif()

if(KESTRUNE_BUILD_JAVA)
  install(FILES ${KESTRUNE_JAR} DESTINATION ${KESTRUNE_INSTALL_JAVADIR})
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/installed/kestrune-host DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
