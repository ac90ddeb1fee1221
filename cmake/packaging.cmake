# What `cmake --install` puts where, and the packages `cpack` makes of it:
# on Linux a .tar.gz and a .deb (executable, manual page, README), on Windows
# a zip (executable, README and the example, texts with CR LF line ends).

if(WIN32)
  # Everything side by side at the top of the unpacked folder, as Windows
  # users expect of a zip. Notepad and cmd read LF too, but the tool writes
  # CR LF there, and the shipped texts should look like what it writes.
  set(MORV_CRLF_DIR ${PROJECT_BINARY_DIR}/crlf)
  foreach(text README.md examples/crate.txt)
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${MORV_CRLF_DIR}/${text} "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
  endforeach()
  install(TARGETS morvMaterials RUNTIME DESTINATION .)
  install(FILES ${MORV_CRLF_DIR}/README.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/crate.staticMesh ${MORV_CRLF_DIR}/examples/crate.txt
          DESTINATION examples)
else()
  include(GNUInstallDirs)
  install(TARGETS morvMaterials RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/morvMaterials.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "morvMaterials developers <morvMaterials@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Follows the summary line in the control file.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "For StaticMesh, BundledMesh and SkinnedMesh files: exports the shader,\n"
         "technique, type and texture names of every material to a text file,\n"
         "and applies an edited text back without changing any other byte.")
  # The release tool is linked statically: it depends on no shared library.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
include(CPack)
