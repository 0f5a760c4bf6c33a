# The layers of libs/, lowest first. A library links only libraries of its
# own layer or of a lower one; the programs under apps/ sit above them all.
# A library's layer is the first folder under libs/ that holds it.
set(BORNELLE_LAYERS
  platform=0     # the operating system's services, for both programs
  base=1         # records, settings, logging, numbers, identity, Qt helpers
  trellin=1      # the updater's own steps (its program checks it links no more)
  reports=2      # from a report's HTML to its PDF, and the batch
  online=2       # the optional online service
  update=3       # the update client, over the online layer's transfers
  ui=4           # the window and its dialogs
)

# The layer of the target NAME in OUT: its rank, or nothing for a target
# outside libs/ and apps/ (tests, benchmarks, outside libraries).
function(bornelle_layer_of name out)
  set(${out} "" PARENT_SCOPE)
  if(NOT TARGET ${name})
    return()
  endif()
  get_target_property(imported ${name} IMPORTED)
  if(imported)
    return()
  endif()
  get_target_property(dir ${name} SOURCE_DIR)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  if(rel MATCHES "^apps(/|$)")
    set(${out} 99 PARENT_SCOPE)
  elseif(rel MATCHES "^libs/([^/]+)")
    set(folder ${CMAKE_MATCH_1})
    foreach(entry ${BORNELLE_LAYERS})
      if(entry MATCHES "^${folder}=([0-9]+)$")
        set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
        return()
      endif()
    endforeach()
    message(FATAL_ERROR "libs/${folder} is in no layer: add it to cmake/Layers.cmake")
  endif()
endfunction()

# The targets and libraries TARGET links itself, publicly or not, in OUT
# (generator expressions other than $<LINK_ONLY:...> left out).
function(bornelle_direct_links target out)
  set(links)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(found ${target} ${property})
    if(found)
      foreach(link ${found})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(NOT link MATCHES "^\\$<")
          list(APPEND links ${link})
        endif()
      endforeach()
    endif()
  endforeach()
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# Every target defined under DIR and its subfolders, in OUT.
function(bornelle_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    bornelle_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(bornelle_check_layers)
  bornelle_targets_under(${CMAKE_SOURCE_DIR}/libs libraries)
  foreach(library ${libraries})
    bornelle_layer_of(${library} rank)
    bornelle_direct_links(${library} links)
    foreach(link ${links})
      bornelle_layer_of(${link} link_rank)
      if(NOT link_rank STREQUAL "" AND link_rank GREATER rank)
        message(FATAL_ERROR "${library} links ${link}, a library of a higher layer (cmake/Layers.cmake)")
      endif()
    endforeach()
  endforeach()
endfunction()
# At the end of the configuration, once every library's links are known.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL bornelle_check_layers)
