# Install layout, under the prefix:
#
#   ${CMAKE_INSTALL_LIBDIR}/velto/velto.app     the app bundle, copied whole, so the
#                                               plug-in seals and relative paths hold
#   ${CMAKE_INSTALL_BINDIR}/velto               relative link to velto.app/Contents/Linux/velto
#   ${CMAKE_INSTALL_BINDIR}/velto-codesign
#   ${CMAKE_INSTALL_INCLUDEDIR}/VeltoPluginKit  the kit's public headers
#   <libdir>/cmake/VeltoPluginKit               find_package(VeltoPluginKit)
#   <libdir>/pkgconfig/VeltoPluginKit.pc         (<libdir>: lib/<triplet> on multiarch systems)
#   ${CMAKE_INSTALL_DATADIR}/applications, icons, metainfo, man, doc
#
# velto finds its bundle from the resolved /proc/self/exe, so it runs the same
# through the link as from the bundle.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELTO_INSTALL_APP_PARENT ${CMAKE_INSTALL_LIBDIR}/velto)
set(VELTO_INSTALL_FRAMEWORKS ${VELTO_INSTALL_APP_PARENT}/velto.app/Contents/Frameworks)

# Relative paths between install folders, worked out under a stand-in prefix so
# that they hold for whatever prefix or DESTDIR the install is given later.
function(velto_relative_install_path out from to)
    foreach(var from to)
        if(NOT IS_ABSOLUTE "${${var}}")
            set(${var} "/prefix/${${var}}")
        endif()
    endforeach()
    file(RELATIVE_PATH relative "${from}" "${to}")
    set(${out} "${relative}" PARENT_SCOPE)
endfunction()

# Shared libraries are not programs: 0644, as on any Debian system.
install(DIRECTORY ${VELTO_APP_DIR} DESTINATION ${VELTO_INSTALL_APP_PARENT} USE_SOURCE_PERMISSIONS
    REGEX "/Contents/Frameworks/[^/]+\\.so\\.[0-9.]+$"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

velto_relative_install_path(velto_link_target ${CMAKE_INSTALL_BINDIR}
    ${VELTO_INSTALL_APP_PARENT}/velto.app/Contents/Linux/velto)
set(velto_link ${CMAKE_BINARY_DIR}/install-links/velto)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ${velto_link_target} ${velto_link} SYMBOLIC)
install(FILES ${velto_link} DESTINATION ${CMAKE_INSTALL_BINDIR})

velto_relative_install_path(velto_bin_to_frameworks ${CMAKE_INSTALL_BINDIR} ${VELTO_INSTALL_FRAMEWORKS})
set_target_properties(velto-codesign PROPERTIES INSTALL_RPATH "\$ORIGIN/${velto_bin_to_frameworks}")
install(TARGETS velto-codesign RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The plug-in kit for third-party plug-ins: headers, CMake package, pkg-config.
# Plug-ins link the very library inside the installed bundle that velto loads.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Sources/VeltoPluginKit/include/VeltoPluginKit
        ${CMAKE_BINARY_DIR}/Sources/VeltoPluginKit/include/VeltoPluginKit
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")

# The CMake package and the .pc file describe a library of this architecture:
# on a multiarch system they go to lib/<triplet>, where both tools look first.
set(VELTO_INSTALL_ARCH_LIBDIR ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    set(VELTO_INSTALL_ARCH_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(VELTO_INSTALL_CMAKE_DIR ${VELTO_INSTALL_ARCH_LIBDIR}/cmake/VeltoPluginKit)
set(VELTO_KIT_SONAME libVeltoPluginKit.so.1)
set(VELTO_INSTALL_KIT_SONAME_PATH ${VELTO_INSTALL_FRAMEWORKS}/${VELTO_KIT_SONAME})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VeltoPluginKitConfig.cmake.in
    ${CMAKE_BINARY_DIR}/install-config/VeltoPluginKitConfig.cmake
    INSTALL_DESTINATION ${VELTO_INSTALL_CMAKE_DIR}
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR VELTO_INSTALL_KIT_SONAME_PATH CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install-config/VeltoPluginKitConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
        ${CMAKE_BINARY_DIR}/install-config/VeltoPluginKitConfig.cmake
        ${CMAKE_BINARY_DIR}/install-config/VeltoPluginKitConfigVersion.cmake
        ${CMAKE_SOURCE_DIR}/cmake/VeltoBundles.cmake
        ${CMAKE_SOURCE_DIR}/cmake/AssembleBundle.cmake
    DESTINATION ${VELTO_INSTALL_CMAKE_DIR})

velto_relative_install_path(velto_pc_to_prefix ${VELTO_INSTALL_ARCH_LIBDIR}/pkgconfig /prefix)
velto_relative_install_path(velto_pc_includedir /prefix ${CMAKE_INSTALL_INCLUDEDIR})
velto_relative_install_path(velto_pc_libdir /prefix ${VELTO_INSTALL_FRAMEWORKS})
configure_file(${CMAKE_SOURCE_DIR}/cmake/VeltoPluginKit.pc.in
    ${CMAKE_BINARY_DIR}/install-config/VeltoPluginKit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install-config/VeltoPluginKit.pc
    DESTINATION ${VELTO_INSTALL_ARCH_LIBDIR}/pkgconfig)
