# The project's version in the forms the build needs: a header for the
# --version line and, on Windows, the version resource and the manifest.
# project() is the one place the version is written.

set(MORV_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

set(MORV_VERSION_PARTS)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND MORV_VERSION_PARTS 0)
  else()
    list(APPEND MORV_VERSION_PARTS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN MORV_VERSION_PARTS "," MORV_VERSION_COMMAS)
list(JOIN MORV_VERSION_PARTS "." MORV_VERSION_DOTTED4)

configure_file(${PROJECT_SOURCE_DIR}/app/version.h.in ${MORV_GENERATED_DIR}/app/version.h @ONLY)
if(WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/app/morvMaterials.manifest.in ${MORV_GENERATED_DIR}/app/morvMaterials.manifest @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/app/manifest.rc.in ${MORV_GENERATED_DIR}/app/manifest.rc @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/app/version.rc.in ${MORV_GENERATED_DIR}/app/version.rc @ONLY)
endif()
