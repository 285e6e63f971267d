# Install rules for the Windows program built with MinGW-w64 against a shared Qt: one folder a
# user unpacks anywhere and starts vireska.exe from, with no installer and no admin rights.
#   vireska.exe                       the program
#   Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll
#   platforms/qwindows.dll            Qt finds its plugins in these folders beside the program
#   styles/qmodernwindowsstyle.dll    the native looks: windows11, and windowsvista for Windows 10
#   libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll   the runtime Qt and the program share
#   licenses/                         Qt's licences and its third-party code's, the runtime's
#   README.txt
# cpack packs it as vireska-<version>-win64.zip, stripped.
#
# Qt is shipped as its unchanged DLLs so that a user can replace them with their own build, which
# with the licence texts is what Qt's LGPL-3 asks of us.

include_guard(GLOBAL)

install(TARGETS vireska RUNTIME DESTINATION .)

set(_vireska_qt_dlls Qt6::Core Qt6::Gui Qt6::Widgets)
foreach(qt_target IN LISTS _vireska_qt_dlls)
  install(FILES $<TARGET_FILE:${qt_target}> DESTINATION .)
endforeach()
# A shared Qt 6.8 makes its plugins' targets known only when asked for by name.
foreach(_plugin IN ITEMS Gui/QWindowsIntegrationPlugin Widgets/QModernWindowsStylePlugin)
  string(REPLACE "/" ";" _plugin "${_plugin}")
  list(GET _plugin 0 _module)
  list(GET _plugin 1 _name)
  if(NOT TARGET Qt6::${_name})
    find_package(Qt6${_name} CONFIG REQUIRED PATHS "${Qt6${_module}_DIR}" NO_DEFAULT_PATH
                 NO_CMAKE_FIND_ROOT_PATH)
  endif()
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QModernWindowsStylePlugin> DESTINATION styles)

set(_vireska_runtime_dlls libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
set(_vireska_runtime_paths "")
foreach(dll IN LISTS _vireska_runtime_dlls)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(dll_path "${dll_path}" REALPATH)
  if(NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  list(APPEND _vireska_runtime_paths "${dll_path}")
endforeach()
install(FILES ${_vireska_runtime_paths} DESTINATION .)

# Licence texts: Qt's and its third-party code's, with where its source is kept (put into its
# prefix by scripts/build-windows-qt), and Debian's copyright files of the MinGW-w64 packages
# the runtime DLLs come from (GCC's runtime library exception; the MinGW-w64 and winpthreads
# licences).
set(_vireska_qt_licenses "${QT6_INSTALL_PREFIX}/licenses")
set(_vireska_mingw_licenses
    "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright=gcc-runtime.txt"
    "/usr/share/doc/mingw-w64-x86-64-dev/copyright=mingw-w64.txt")
if(NOT EXISTS "${_vireska_qt_licenses}/SOURCE.txt")
  message(FATAL_ERROR "No Qt licence texts in ${_vireska_qt_licenses}")
endif()
install(DIRECTORY "${_vireska_qt_licenses}/" DESTINATION licenses/qt)
foreach(entry IN LISTS _vireska_mingw_licenses)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 name)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "No licence text at ${source} (Debian's MinGW-w64 packages)")
  endif()
  install(FILES "${source}" DESTINATION licenses/mingw-w64 RENAME "${name}")
endforeach()

# Notepad opens it, so Windows line ends.
configure_file(${VIRESKA_WINDOWS_DIR}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)

# `cmake --install --strip` and cpack strip the program itself; the DLLs are copied, so they are
# stripped here, in the place they were installed to.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    foreach(_dll
            $<TARGET_FILE_NAME:Qt6::Core> $<TARGET_FILE_NAME:Qt6::Gui>
            $<TARGET_FILE_NAME:Qt6::Widgets> ${_vireska_runtime_dlls}
            platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>
            styles/$<TARGET_FILE_NAME:Qt6::QModernWindowsStylePlugin>)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${_root}/\${_dll}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
")
