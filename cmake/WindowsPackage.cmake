# What kvarn-cli.exe carries (its manifest) and the ZIP it ships in: kvarn-cli.exe and the
# README side by side, nothing else needed.
target_sources(kvarn-cli PRIVATE ${PROJECT_SOURCE_DIR}/cmake/kvarn-cli.rc)
set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/kvarn-cli.rc PROPERTIES
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/kvarn-cli.manifest)

install(TARGETS kvarn-cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kvarn-print)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
