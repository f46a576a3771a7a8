# The Debian package, built by CPack from this build folder:
#
#   cmake --build build --target deb        (or: cpack --config build/CPackDeb.cmake -G DEB)
#
# The package installs under /usr. Its dependencies come from dpkg-shlibdeps.
# The configuration file is not called CPackConfig.cmake: that name would make
# CMake claim the target name "package", which builds the app bundle here.

set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackDeb.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The velto developers")
set(CPACK_PACKAGE_CONTACT "The velto developers <maintainers@velto.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "system monitor for the tray with plug-in widgets")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF) # would break the plug-in seals; see VELTO_PACKAGE_BUILD

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velto.org)
# The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "velto shows live CPU, memory, GPU and network readings in the system tray,
one item per widget, with a popover of details for each. Where no tray host
runs it shows its own bar at the top of the screen.
.
Every widget comes from a plug-in bundle; third-party bundles load without a
restart after a seal check and the user's consent. The package also carries
velto-codesign and the plug-in kit's headers, CMake package and pkg-config
file for building plug-ins.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The bundles' own libraries (the plug-in kit) are found in the staged bundle.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/velto-${PROJECT_VERSION}-Linux/usr/${VELTO_INSTALL_FRAMEWORKS})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

add_custom_target(deb
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackDeb.cmake -G DEB
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Building the Debian package into ${CMAKE_BINARY_DIR}/packages"
    USES_TERMINAL
    VERBATIM)
add_dependencies(deb package velto-codesign velto_data)
