# Run by CPack after it made the .deb files. CPack gives a package a postinst
# and a postrm that run ldconfig whenever it holds a shared object in a
# directory under /usr/lib. voxlathe's modules in /usr/lib/voxlathe/ are
# private, found through the program's RUNPATH and never through the loader's
# cache, so the package needs no maintainer script: the two are taken out.
set(LDCONFIG_POSTINST "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"configure\" ]; then\n\tldconfig\nfi\n")
set(LDCONFIG_POSTRM "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"remove\" ]; then\n\tldconfig\nfi\n")

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(changed FALSE)
  foreach(script IN ITEMS postinst postrm)
    string(TOUPPER ${script} name)
    set(path ${tree}/DEBIAN/${script})
    if(EXISTS ${path})
      file(READ ${path} text)
      if(text STREQUAL "${LDCONFIG_${name}}")
        file(REMOVE ${path})
        set(changed TRUE)
      endif()
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -b ${tree} ${deb}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
