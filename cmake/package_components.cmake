# Read by cpack for each package it makes: the .deb gets Debian's copyright
# file, changelog and lintian overrides; the tarball gets LICENSE and
# unpacks into one folder of its own name.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL tool debian)
else()
  set(CPACK_COMPONENTS_ALL tool licence)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
