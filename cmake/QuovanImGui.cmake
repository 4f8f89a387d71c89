# Dear ImGui as one shared library. Debian's libimgui-dev ships a static
# archive holding every back end; the console window, the server GUI and the
# developer tools must share one ImGui context, so the core and the SDL2 and
# OpenGL3 back ends are taken out of the archive and linked into
# libquovan_imgui.so, which all three link.
pkg_check_modules(IMGUI REQUIRED imgui)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

find_library(IMGUI_ARCHIVE NAMES libimgui.a HINTS ${IMGUI_LIBRARY_DIRS} REQUIRED)
set(IMGUI_OBJECT_NAMES imgui.o imgui_draw.o imgui_tables.o imgui_widgets.o imgui_demo.o
    imgui_impl_sdl.o imgui_impl_opengl3.o)
set(IMGUI_OBJECT_DIR ${CMAKE_BINARY_DIR}/imgui-objects)
file(MAKE_DIRECTORY ${IMGUI_OBJECT_DIR})
execute_process(COMMAND ${CMAKE_AR} x ${IMGUI_ARCHIVE} ${IMGUI_OBJECT_NAMES}
                WORKING_DIRECTORY ${IMGUI_OBJECT_DIR} COMMAND_ERROR_IS_FATAL ANY)
list(TRANSFORM IMGUI_OBJECT_NAMES PREPEND ${IMGUI_OBJECT_DIR}/ OUTPUT_VARIABLE IMGUI_OBJECTS)
set_source_files_properties(${IMGUI_OBJECTS} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)

add_library(quovan_imgui SHARED ${IMGUI_OBJECTS})
set_target_properties(quovan_imgui PROPERTIES LINKER_LANGUAGE CXX)
target_include_directories(quovan_imgui SYSTEM PUBLIC ${IMGUI_INCLUDE_DIRS})
target_link_libraries(quovan_imgui PUBLIC PkgConfig::SDL2 PRIVATE PkgConfig::STB ${CMAKE_DL_LIBS})
target_link_options(quovan_imgui PRIVATE -Wl,--no-undefined)
