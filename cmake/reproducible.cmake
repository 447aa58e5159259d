# Reproducible images: the same sources give the same bytes whatever the build folder and the time.
# No link time stamp in the PE header; no source or build folder in anything the compiler or the
# resource compiler's preprocessor records (__FILE__, assertions, debug names).
set(QORVEL_PREFIX_MAPS
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}/=
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=
  -fmacro-prefix-map=${CMAKE_BINARY_DIR}/=)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${QORVEL_PREFIX_MAPS}>")
# windres takes no compile options, only the flags string; its preprocessor is the compiler.
foreach(map IN LISTS QORVEL_PREFIX_MAPS)
  string(APPEND CMAKE_RC_FLAGS " \"--preprocessor-arg=${map}\"")
endforeach()
add_link_options(-Wl,--no-insert-timestamp)
