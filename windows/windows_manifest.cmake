# vireska_windows_manifest(TARGET): gives a Windows executable the project's manifest (long
# paths, UTF-8 as the active code page). Does nothing on other platforms.
set(VIRESKA_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vireska_windows_manifest target)
  if(NOT WIN32)
    return()
  endif()
  if(MSVC)
    # The linker merges .manifest sources into the one it embeds.
    target_sources(${target} PRIVATE ${VIRESKA_WINDOWS_DIR}/vireska.manifest)
  else()
    target_sources(${target} PRIVATE ${VIRESKA_WINDOWS_DIR}/vireska.rc)
    # windres looks for the manifest named in the .rc along the include path.
    set_property(SOURCE ${VIRESKA_WINDOWS_DIR}/vireska.rc TARGET_DIRECTORY ${target}
                 APPEND PROPERTY INCLUDE_DIRECTORIES ${VIRESKA_WINDOWS_DIR})
    set_property(SOURCE ${VIRESKA_WINDOWS_DIR}/vireska.rc TARGET_DIRECTORY ${target}
                 APPEND PROPERTY OBJECT_DEPENDS ${VIRESKA_WINDOWS_DIR}/vireska.manifest)
  endif()
endfunction()

# vireska_windows_icon(TARGET): gives a Windows executable the project's icon (vireska.ico,
# made from data/vireska.png with ImageMagick). Does nothing on other platforms.
function(vireska_windows_icon target)
  if(NOT WIN32)
    return()
  endif()
  target_sources(${target} PRIVATE ${VIRESKA_WINDOWS_DIR}/vireska_icon.rc)
  set_property(SOURCE ${VIRESKA_WINDOWS_DIR}/vireska_icon.rc TARGET_DIRECTORY ${target}
               APPEND PROPERTY INCLUDE_DIRECTORIES ${VIRESKA_WINDOWS_DIR})
  set_property(SOURCE ${VIRESKA_WINDOWS_DIR}/vireska_icon.rc TARGET_DIRECTORY ${target}
               APPEND PROPERTY OBJECT_DEPENDS ${VIRESKA_WINDOWS_DIR}/vireska.ico)
endfunction()
