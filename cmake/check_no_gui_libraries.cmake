# Run by the test ferrule_cmd_links_no_gui_library: lists with ldd every shared library that
# the console program and the modules it loads on first use pull in, directly or through
# another library, and fails when one of them belongs to the GUI (windowing, OpenGL, fonts).
foreach(file IN LISTS FILES)
  execute_process(COMMAND ldd ${file} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ldd ${file} failed:\n${output}")
  endif()
  string(REGEX MATCHALL "lib(SDL2|GL|GLX|GLEW|EGL|OpenGL|X11|xcb|freetype)[-.][^ \t\n]*" gui "${output}")
  if(gui)
    list(REMOVE_DUPLICATES gui)
    message(FATAL_ERROR "${file} pulls in GUI libraries: ${gui}")
  endif()
endforeach()
