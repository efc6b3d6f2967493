# Run by CPack after it made the .deb files (the debug symbols' .ddeb among
# them), each rebuilt by dpkg-deb so that two builds of one commit give the
# same bytes: every time stamp is SOURCE_DATE_EPOCH (the last commit's unless
# set), the entries sorted.
#
# CPack gives a package a postinst and a postrm that run ldconfig whenever it
# holds a shared object in a directory under /usr/lib. voxlathe's modules in /usr/lib/voxlathe/ are
# private, found through the program's RUNPATH and never through the loader's
# cache, so the package needs no maintainer script: the two are taken out.
set(LDCONFIG_POSTINST "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"configure\" ]; then\n\tldconfig\nfi\n")
set(LDCONFIG_POSTRM "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"remove\" ]; then\n\tldconfig\nfi\n")

if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C ${CPACK_VOXLATHE_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script IN ITEMS postinst postrm)
    string(TOUPPER ${script} name)
    set(path ${tree}/DEBIAN/${script})
    if(EXISTS ${path})
      file(READ ${path} text)
      if(text STREQUAL "${LDCONFIG_${name}}")
        file(REMOVE ${path})
      endif()
    endif()
  endforeach()
  # The debug symbols' package as Debian's tools make one: its files not
  # executable, its documentation the main package's, and its md5sums
  # naming the files by their paths in the package (CPack writes the
  # paths of its own staging tree there).
  if(deb MATCHES "-dbgsym_[^/]*$")
    file(GLOB_RECURSE debug_files ${tree}/usr/lib/debug/*.debug)
    file(CHMOD ${debug_files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    string(REGEX REPLACE ".*/([^/]*)-dbgsym_[^/]*$" "\\1" package ${deb})
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${package} ${tree}/usr/share/doc/${package}-dbgsym SYMBOLIC)
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
  set(md5sums "")
  foreach(file IN LISTS files)
    if(NOT file MATCHES "^DEBIAN/" AND NOT IS_SYMLINK ${tree}/${file})
      file(MD5 ${tree}/${file} sum)
      string(APPEND md5sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${md5sums}")
  execute_process(COMMAND find ${tree} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -b ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
