# Where an installed KVT keeps its programs, data and the maker's shared libraries, and how the
# programs find those libraries wherever the tree is installed: a relative RPATH from bin/.
# Included before the subsystems, so that every program gets that RPATH, also programs added
# later with a plain install(TARGETS).
include(GNUInstallDirs)

# The private libraries sit below the multiarch library folder where the system has one, as
# Debian keeps them (lib/<triplet>/kvt), whatever the prefix: the package then looks the same
# from any build tree, and the folder is none that ldconfig has to know.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KVT_INSTALL_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/kvt)
else()
  set(KVT_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/kvt)
endif()
set(KVT_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kvt)
file(RELATIVE_PATH kvt_bin_to_libs /${CMAKE_INSTALL_BINDIR} /${KVT_INSTALL_PRIVATE_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${kvt_bin_to_libs}")
unset(kvt_bin_to_libs)

# kvt_install_programs(<targets...>): programs a user starts, installed into bin/.
function(kvt_install_programs)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# kvt_install_private_libraries(<targets...>): shared libraries that only our programs load,
# kept out of the system's library folder; each finds its siblings beside itself.
function(kvt_install_private_libraries)
  set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${ARGN} LIBRARY DESTINATION ${KVT_INSTALL_PRIVATE_LIBDIR})
endfunction()
