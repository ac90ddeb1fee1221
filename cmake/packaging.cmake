# What `cmake --install` puts where, and the packages `cpack` makes of it:
# on Linux a .tar.gz and a .deb (executable, gzipped manual page, README,
# licence), on Windows a zip (executable, README, LICENSE.txt and the
# example, texts with CR LF line ends).

set(MORV_DEBIAN_MAINTAINER "The morvMaterials developers <morvmaterials@example.org>")
set(MORV_DEBIAN_RELEASE 1)

# The pages the README links to, beside it in every package so that its
# links lead somewhere (the manual page is docs/morvMaterials.1, installed
# apart).
file(GLOB MORV_USER_DOCS RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)

if(WIN32)
  # Everything side by side at the top of the unpacked folder, as Windows
  # users expect of a zip. Notepad and cmd read LF too, but the tool writes
  # CR LF there, and the shipped texts should look like what it writes.
  set(MORV_CRLF_DIR ${PROJECT_BINARY_DIR}/crlf)
  foreach(text README.md LICENSE examples/crate.txt ${MORV_USER_DOCS})
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${MORV_CRLF_DIR}/${text} "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
  endforeach()
  install(TARGETS morvMaterials RUNTIME DESTINATION .)
  install(FILES ${MORV_CRLF_DIR}/README.md DESTINATION .)
  install(FILES ${MORV_CRLF_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  foreach(page ${MORV_USER_DOCS})
    install(FILES ${MORV_CRLF_DIR}/${page} DESTINATION docs)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/examples/crate.staticMesh ${MORV_CRLF_DIR}/examples/crate.txt
          DESTINATION examples)
else()
  include(GNUInstallDirs)
  # Named after the Debian package, in every install, so that the tarball
  # and the .deb agree.
  set(MORV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/morvmaterials)
  set(MORV_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)

  # The manual page installed gzipped at the highest level and without a
  # time stamp, as Debian asks (man reads it either way).
  add_custom_command(OUTPUT ${MORV_DEBIAN_DIR}/morvMaterials.1.gz
                     COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/morvMaterials.1 > ${MORV_DEBIAN_DIR}/morvMaterials.1.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/docs/morvMaterials.1 VERBATIM)
  # The Debian changelog, and the licence in Debian's machine-readable
  # copyright format (made from LICENSE, so that the two cannot differ).
  set(MORV_DEB_VERSION ${PROJECT_VERSION}-${MORV_DEBIAN_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORV_DEBIAN_MAINTAINER})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${MORV_DEBIAN_DIR}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${MORV_DEBIAN_DIR}/changelog.Debian.gz
                     COMMAND gzip -9nc ${MORV_DEBIAN_DIR}/changelog.Debian > ${MORV_DEBIAN_DIR}/changelog.Debian.gz
                     DEPENDS ${MORV_DEBIAN_DIR}/changelog.Debian VERBATIM)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "\n+$" "" licence "${licence}")
  string(REPLACE "\n" "\n " licence " ${licence}")
  string(REPLACE "\n \n" "\n .\n" licence "${licence}")
  string(REPLACE "\n \n" "\n .\n" licence "${licence}")
  file(WRITE ${MORV_DEBIAN_DIR}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: morvMaterials\n"
       "\n"
       "Files: *\n"
       "Copyright: 2026 The morvMaterials developers\n"
       "License: Expat\n"
       "${licence}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  add_custom_target(morv_package_files ALL
                    DEPENDS ${MORV_DEBIAN_DIR}/morvMaterials.1.gz ${MORV_DEBIAN_DIR}/changelog.Debian.gz)

  install(TARGETS morvMaterials RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${MORV_DEBIAN_DIR}/morvMaterials.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${MORV_DOC_DIR} COMPONENT tool)
  foreach(page ${MORV_USER_DOCS})
    install(FILES ${PROJECT_SOURCE_DIR}/${page} DESTINATION ${MORV_DOC_DIR}/docs COMPONENT tool)
  endforeach()
  # The tarball and an install carry LICENSE; the .deb carries the same
  # text as Debian's copyright file instead, with its changelog and the
  # note on the static link.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${MORV_DOC_DIR} COMPONENT licence)
  install(FILES ${MORV_DEBIAN_DIR}/copyright ${MORV_DEBIAN_DIR}/changelog.Debian.gz DESTINATION ${MORV_DOC_DIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME morvmaterials COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME morvMaterials)
set(CPACK_PACKAGE_VENDOR "morvMaterials")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Moves the material assignments of mesh files out into an editable text and back")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  # The zip unpacks into one folder of its own name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${MORV_DEBIAN_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Follows the summary line in the control file.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "For StaticMesh, BundledMesh and SkinnedMesh files: exports the shader,\n"
         "technique, type and texture names of every material to a text file,\n"
         "and applies an edited text back without changing any other byte.")
  # The release tool is linked statically: it depends on no shared library.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  # One package of each kind, each with the components it needs (see
  # package_components.cmake).
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_components.cmake)
endif()
include(CPack)
