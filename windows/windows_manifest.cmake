# The Windows resources every Windows executable of the project carries.
set(VIRESKA_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR})

# Adds the resource script RC (a path in this folder, or an absolute one) to TARGET; windres
# finds the files it names along the include path, and DEPENDS, named in it, rebuilds it when
# they change.
function(vireska_add_windows_resource target rc depends)
  get_filename_component(rc ${rc} ABSOLUTE BASE_DIR ${VIRESKA_WINDOWS_DIR})
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} TARGET_DIRECTORY ${target}
               APPEND PROPERTY INCLUDE_DIRECTORIES ${VIRESKA_WINDOWS_DIR})
  set_property(SOURCE ${rc} TARGET_DIRECTORY ${target}
               APPEND PROPERTY OBJECT_DEPENDS ${VIRESKA_WINDOWS_DIR}/${depends})
endfunction()

# vireska_windows_manifest(TARGET): gives a Windows executable the project's manifest (long
# paths, UTF-8 as the active code page). Does nothing on other platforms.
function(vireska_windows_manifest target)
  if(NOT WIN32)
    return()
  endif()
  if(MSVC)
    # The linker merges .manifest sources into the one it embeds.
    target_sources(${target} PRIVATE ${VIRESKA_WINDOWS_DIR}/vireska.manifest)
  else()
    vireska_add_windows_resource(${target} vireska.rc vireska.manifest)
  endif()
endfunction()

# vireska_windows_icon(TARGET): gives a Windows executable the project's icon (vireska.ico,
# made from data/vireska.png with ImageMagick). Does nothing on other platforms.
function(vireska_windows_icon target)
  if(NOT WIN32)
    return()
  endif()
  vireska_add_windows_resource(${target} vireska_icon.rc vireska.ico)
endfunction()

# vireska_windows_version(TARGET): gives a Windows program its version resource (description,
# product name, version, copyright), made from the project's version. Does nothing on other
# platforms.
function(vireska_windows_version target)
  if(NOT WIN32)
    return()
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${VIRESKA_WINDOWS_DIR}/vireska_version.rc.in ${rc} @ONLY)
  vireska_add_windows_resource(${target} ${rc} vireska_version.rc.in)
endfunction()
