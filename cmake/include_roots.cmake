# Each library's headers are reached through an include folder of its own in the build tree,
# holding links to just those headers under their path from the source root. No target has the
# source root itself on its include path, so a header a target may not reach is not found: the
# compiler, not a comment, keeps the map of folders/.
#
# vireska_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <root name> <headers...>)
# Headers are named relative to the calling folder. Each root name is used once.
function(vireska_include_root target scope name)
  set(root "${PROJECT_BINARY_DIR}/include_roots/${name}")
  # Made afresh at each configure, so a header moved elsewhere stops being reachable here.
  file(REMOVE_RECURSE "${root}")
  foreach(header IN LISTS ARGN)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
    get_filename_component(folder "${root}/${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${header}" "${root}/${relative}"
         SYMBOLIC COPY_ON_ERROR)
  endforeach()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
