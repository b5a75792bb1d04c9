# Debian's hardening flags as dpkg-buildflags gives them: stack protector, format checks,
# fortified libc calls, read-only relocations, immediate binding. Optimisation and debug
# flags stay the build type's. The sanitizers bring their own checks and clash with the
# fortified calls, and those need optimisation, so Debug builds go without them.
find_program(KVARN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KVARN_DPKG_BUILDFLAGS)
  message(STATUS "Hardening: dpkg-buildflags not found, building without the flags")
  return()
endif()
if(KVARN_SANITIZE)
  message(STATUS "Hardening: off under the sanitizers")
  return()
endif()

if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(kvarn_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(kvarn_maint_options "hardening=+all")
endif()

function(kvarn_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${kvarn_maint_options}"
            ${KVARN_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

kvarn_buildflags(CPPFLAGS kvarn_cppflags)
kvarn_buildflags(CXXFLAGS kvarn_cxxflags)
kvarn_buildflags(LDFLAGS kvarn_ldflags)

set(kvarn_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
foreach(flag IN LISTS kvarn_cppflags)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options("$<${kvarn_optimised}:${flag}>")
  else()
    add_compile_options("${flag}")
  endif()
endforeach()
add_compile_options(${kvarn_cxxflags})
add_link_options(${kvarn_ldflags})
message(STATUS "Hardening: ${kvarn_cppflags} ${kvarn_cxxflags} ${kvarn_ldflags}")
