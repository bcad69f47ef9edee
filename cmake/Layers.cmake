# The layers of the libraries, kept by the build rather than by review.
#
# Each folder of src/ is one library `valto_<folder>`. valto_layers() runs after every library is
# defined and
#  - gives each library its own include folder: build/include/<folder>/<folder> links to
#    src/<folder>, and only that folder is the library's PUBLIC include directory, so a file sees
#    the headers of the libraries its target links and no others ("folder/header.h" of any other
#    library does not compile);
#  - stops the configuration when a library links one of the same or a higher tier (an arrow back
#    up, or a cycle), when the server driver reaches SQLite, or when a rules library reaches Qt
#    Widgets, naming the offending link.

# Tiers, lowest first; a library may link only libraries of a lower tier.
set(VALTO_LAYER_TIERS
  "db:0" "plant:1" "dialect:2" "engine:3" "pgdriver:3" "session:4" "ui:4"
  "peripherals:5" "labels:5" "zpl_render:5" "integration:5"
  "controlpoint:6" "peripherals_ui:6" "labels_ui:6"
  "controlpoint_ui:7" "host:8")
# Libraries that decide what is stored, printed or reported: no widgets anywhere below them.
set(VALTO_RULES_LIBRARIES db dialect plant engine pgdriver session peripherals labels integration controlpoint)

function(_valto_tier folder out)
  foreach(entry IN LISTS VALTO_LAYER_TIERS)
    string(REPLACE ":" ";" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 tier)
    if(name STREQUAL folder)
      set(${out} ${tier} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The direct link items of a target, generator expressions for link-only items unwrapped.
function(_valto_direct_links target out)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(ilinks ${target} INTERFACE_LINK_LIBRARIES)
  set(result)
  foreach(item IN LISTS links ilinks)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(item AND NOT item MATCHES "NOTFOUND$" AND NOT item MATCHES "^\\$<")
      list(APPEND result "${item}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Everything a target reaches through its links (targets and plain library names).
function(_valto_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    _valto_direct_links(${t} links)
    foreach(l IN LISTS links)
      if(NOT l IN_LIST seen)
        list(APPEND seen ${l})
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(valto_layers)
  set(errors)
  foreach(entry IN LISTS VALTO_LAYER_TIERS)
    string(REPLACE ":" ";" pair "${entry}")
    list(GET pair 0 folder)
    list(GET pair 1 tier)
    set(target valto_${folder})
    if(folder STREQUAL "host")
      # The host's entry points are an object library; the plug-in is made of its objects.
      set(target valto_host_objects)
    endif()
    if(NOT TARGET ${target})
      list(APPEND errors "the library ${target} of src/${folder} is missing")
      continue()
    endif()
    # Its own include folder, and no other.
    set(root ${PROJECT_BINARY_DIR}/include/${folder})
    file(MAKE_DIRECTORY ${root})
    if(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)

    _valto_direct_links(${target} links)
    foreach(l IN LISTS links)
      if(TARGET ${l})
        get_target_property(dep_type ${l} TYPE)
      else()
        set(dep_type "")
      endif()
      # Interface targets (the build's flags) are not libraries of a tier.
      if(l MATCHES "^valto_(.+)$" AND NOT dep_type STREQUAL "INTERFACE_LIBRARY")
        _valto_tier(${CMAKE_MATCH_1} dep_tier)
        if(dep_tier STREQUAL "")
          list(APPEND errors "${target} links ${l}, which has no tier")
        elseif(NOT dep_tier LESS tier)
          list(APPEND errors "${target} (tier ${tier}) links ${l} (tier ${dep_tier}): an arrow back up")
        endif()
      endif()
    endforeach()

    _valto_closure(${target} reach)
    if(folder STREQUAL "pgdriver" OR folder STREQUAL "dialect" OR folder STREQUAL "plant")
      foreach(l IN LISTS reach)
        if(l MATCHES "SQLite|sqlite3")
          list(APPEND errors "${target} reaches ${l}: only the embedded engine links SQLite")
        endif()
      endforeach()
    endif()
    if(folder IN_LIST VALTO_RULES_LIBRARIES)
      foreach(l IN LISTS reach)
        if(l MATCHES "Qt6?::Widgets|^valto_ui$|_ui$")
          list(APPEND errors "${target} reaches ${l}: a rules library links no widgets")
        endif()
      endforeach()
    endif()
  endforeach()
  if(errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "The layers of the libraries are broken:\n  ${text}")
  endif()
endfunction()
