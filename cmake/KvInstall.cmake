# Where an installation puts the programs and their libraries (GNUInstallDirs):
# kvbackupwiz and kvbackup in the program folder; every shared library of the
# modules (the platform layer, the component stand-ins) in a folder of this
# project's own under the library folder, out of the linker's search path.
# Each file finds them through a RUNPATH relative to itself, so a tree staged
# with DESTDIR, or moved to another prefix, works as it is. Nothing installs a
# header or a static library.

set(KV_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/korvale-backup)
file(RELATIVE_PATH programs_to_libraries ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/korvale-backup)

set(installed_programs kvbackup kvbackupwiz)
set_target_properties(${installed_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${programs_to_libraries}")
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

get_property(modules GLOBAL PROPERTY KV_MODULES)
set(private_libraries "")
foreach(target IN LISTS modules)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    list(APPEND private_libraries ${target})
  endif()
endforeach()
set_target_properties(${private_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${private_libraries} LIBRARY DESTINATION ${KV_PRIVATE_LIBDIR})

# kvwizsnap (a picture of the wizard's first page, scripts/check-install)
# only on request: cmake --install BUILD --component snapshot.
set_target_properties(kvwizsnap PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS kvwizsnap RUNTIME DESTINATION ${KV_PRIVATE_LIBDIR} COMPONENT snapshot EXCLUDE_FROM_ALL)
