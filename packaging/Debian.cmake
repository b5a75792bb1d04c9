# What the Debian package carries besides the programs (manual pages, bash completion,
# copyright, changelog) and the fields of its control file. Included before CPack.

# Manual pages and the changelog go in compressed; -n leaves the name and time stamp out,
# so the same text gives the same bytes.
set(kvarn_gzipped)
function(kvarn_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${source} ${target}
    DEPENDS ${source} VERBATIM)
  set(kvarn_gzipped ${kvarn_gzipped} ${target} PARENT_SCOPE)
endfunction()

set(kvarn_man_pages kvarn-cli kvarn-emu)
if(KVARN_GUI)
  list(APPEND kvarn_man_pages kvarn-print)
endif()
foreach(page IN LISTS kvarn_man_pages)
  kvarn_gzip(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
kvarn_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog
           ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man ${PROJECT_BINARY_DIR}/packaging)
add_custom_target(kvarn-docs ALL DEPENDS ${kvarn_gzipped})

install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kvarn-print)
install(FILES packaging/completion/kvarn-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Stripped as Debian's own packages are: without the compiler's notes either.
set(kvarn_programs kvarn-cli kvarn-emu)
if(KVARN_GUI)
  list(APPEND kvarn_programs kvarn-print)
endif()
install(CODE "set(kvarn_objcopy \"${CMAKE_OBJCOPY}\")
  set(kvarn_programs \"${kvarn_programs}\")
  set(kvarn_bindir \"${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program IN LISTS kvarn_programs)
      execute_process(COMMAND ${kvarn_objcopy} --remove-section=.comment --remove-section=.note
        $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${kvarn_bindir}/${program}
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])

# Directories 0755 whatever the umask of the one who builds the package.
set(kvarn_dir_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kvarn_dir_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kvarn_dir_permissions})

# The Debian revision; the first line of packaging/changelog names the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The first line, the summary, is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
kvarn-print finds and connects a fiscal register (a cash-register printer with
fiscal memory) of the KVARN family on a serial port, reads its state, sets its
date and time, runs a technical reset, reads and sets its exchange parameters,
and prints free-text receipts laid out for the register's model.

The package holds three programs: kvarn-print, the service window; kvarn-cli,
the same operations from the command line, for scripts and for service work
without a display; and kvarn-emu, a register emulator on a pseudo-terminal, so
that everything can be tried and demonstrated without hardware.
]=])
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
