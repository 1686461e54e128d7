# What `cmake --install` gives a game: the public headers, the library and the CMake package velda5::velda5. The
# package names nothing that the library holds privately, so a game links its own protobuf, libcurl and zlib, or none.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/velda5)
install(TARGETS velda5 EXPORT velda5_targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
)
install(DIRECTORY include/velda5 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT velda5_targets NAMESPACE velda5:: FILE velda5Targets.cmake DESTINATION ${package_folder})

file(WRITE ${PROJECT_BINARY_DIR}/package/velda5Config.cmake "include(\${CMAKE_CURRENT_LIST_DIR}/velda5Targets.cmake)\n")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/velda5ConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/velda5Config.cmake ${PROJECT_BINARY_DIR}/package/velda5ConfigVersion.cmake
        DESTINATION ${package_folder})
