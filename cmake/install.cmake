# Installs the toolkit's libraries of KIT_INSTALLED_LIBRARIES that exist,
# each with its headers of KIT_PUBLIC_HEADERS (no other header), under
# include/bbs_kit/ in the same layout as the source tree, so that
# "toolkit/table/table.h" is included the same way inside and outside the
# tree; the CMake package bbs_kit that imports them; and the man pages of
# KIT_MAN_PAGES whose programs exist.
include(CMakePackageConfigHelpers)

set(KIT_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/bbs_kit)
set(KIT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/bbs_kit)

# A library is installed only with every library of the kit it links, so
# that the exported package is whole (a library that needs one outside the
# list, a test helper say, stays in the build tree).
set(kit_installed "")
foreach(lib ${KIT_INSTALLED_LIBRARIES})
  if(NOT TARGET ${lib})
    continue()
  endif()
  get_target_property(lib_links ${lib} LINK_LIBRARIES)
  set(lib_whole TRUE)
  foreach(link ${lib_links})
    if(TARGET ${link} AND NOT link IN_LIST kit_installed)
      get_target_property(link_imported ${link} IMPORTED)
      if(NOT link_imported)
        message(STATUS "${lib} is not installed: it links ${link}, which is not")
        set(lib_whole FALSE)
      endif()
    endif()
  endforeach()
  if(NOT lib_whole)
    continue()
  endif()
  list(APPEND kit_installed ${lib})
  target_include_directories(${lib} INTERFACE $<INSTALL_INTERFACE:${KIT_INSTALL_INCLUDEDIR}>)
  get_target_property(lib_dir ${lib} SOURCE_DIR)
  file(RELATIVE_PATH lib_rel ${CMAKE_SOURCE_DIR} ${lib_dir})
  foreach(header ${KIT_PUBLIC_HEADERS})
    get_filename_component(header_dir ${header} DIRECTORY)
    if(header_dir STREQUAL lib_rel)
      install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${KIT_INSTALL_INCLUDEDIR}/${lib_rel})
    endif()
  endforeach()
endforeach()

install(TARGETS ${kit_installed} EXPORT bbs_kit_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT bbs_kit_targets NAMESPACE bbs_kit:: DESTINATION ${KIT_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/bbs_kitConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/cmake/bbs_kitConfig.cmake
                              INSTALL_DESTINATION ${KIT_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/bbs_kitConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/bbs_kitConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/bbs_kitConfigVersion.cmake
        DESTINATION ${KIT_INSTALL_CMAKEDIR})

foreach(page ${KIT_MAN_PAGES})
  if(TARGET ${page} AND EXISTS ${CMAKE_SOURCE_DIR}/man/${page}.1)
    install(FILES ${CMAKE_SOURCE_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
