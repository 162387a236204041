# Each folder of src/ is one module: one target, in one layer. A module's
# headers are reached as "<folder>/<file>.h" through an include root that
# holds that folder alone, so a file can include only the headers of its own
# module and of the modules it links; and a module links only modules of
# lower layers. Configuring fails on a link against the layers and on an
# include that climbs out of the tree ("../").
#
#   1 platform
#   2 interfaces (the COM interfaces, headers only), archive
#   3 backupset, components/rights_store, components/vantisdb, components/wenshelf
#   4 library, rights, components/dexrights
#   5 context, cli
#   6 pages
#   7 app

function(kv_module target layer)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  cmake_path(GET folder PARENT_PATH parent)
  file(MAKE_DIRECTORY ${root}/${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  set_property(TARGET ${target} PROPERTY KV_LAYER ${layer})
  set_property(TARGET ${target} PROPERTY KV_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY KV_MODULES ${target})
endfunction()

function(kv_check_layers)
  get_property(modules GLOBAL PROPERTY KV_MODULES)
  set(refused "")
  foreach(target IN LISTS modules)
    get_target_property(layer ${target} KV_LAYER)
    get_target_property(folder ${target} KV_FOLDER)
    foreach(kind IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(deps ${target} ${kind})
      foreach(dep IN LISTS deps)
        if(NOT TARGET ${dep})
          continue()
        endif()
        get_target_property(depLayer ${dep} KV_LAYER)
        if(depLayer AND NOT depLayer LESS layer)
          get_target_property(depFolder ${dep} KV_FOLDER)
          string(APPEND refused "\n  ${folder} (layer ${layer}) links ${depFolder} (layer ${depLayer})")
        endif()
      endforeach()
    endforeach()
    file(GLOB_RECURSE sources ${PROJECT_SOURCE_DIR}/src/${folder}/*.h ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    foreach(source IN LISTS sources)
      file(STRINGS ${source} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][.][.]/")
      if(climbing)
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
        string(APPEND refused "\n  ${name} includes out of its module: ${climbing}")
      endif()
    endforeach()
  endforeach()
  if(refused)
    message(FATAL_ERROR "Modules against their layers:${refused}")
  endif()
endfunction()
