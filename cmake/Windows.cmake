# What a Windows build takes beside the common parts: included by the top-level CMakeLists.txt.
# The window needs a Qt for Windows and the emulator needs pseudo-terminals: neither is built.
if(KVARN_GUI)
  message(FATAL_ERROR "The window is not built for Windows here: configure with -DKVARN_GUI=OFF")
endif()

# Windows 7 API level (CancelIoEx); no min/max macros to clash with the standard library.
add_compile_definitions(_WIN32_WINNT=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN)

# Resources (kvarn-cli.exe's manifest) go through windres.
enable_language(RC)
