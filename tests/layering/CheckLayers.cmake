# Fails when a source file includes a header of a layer above its own. Run with -DROOT=<source dir>.
#
#   engine   the sound engine, headless: project, audio thread, samples, exports, text formats
#   bridge   the web page's side of the engine
#   plugin   JUCE's processor around the two
#   webview  the web-view layer; webui the page's resources
#   editor   the editor window
#   standalone  the standalone program's application, on top of everything
#
# Quoted includes only; a name without a folder is looked up beside the including file.

set(allowed_engine engine)
set(allowed_bridge engine bridge)
set(allowed_plugin engine bridge plugin)
set(allowed_webview engine webview)
set(allowed_webui engine webview webui)
set(allowed_editor engine bridge plugin webview webui editor)
set(allowed_standalone engine bridge plugin webview webui editor standalone)
set(allowed_modcheck modcheck)
set(layers engine bridge plugin webview webui editor standalone modcheck)

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(dir ${source} DIRECTORY)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
      set(target "")
      string(REGEX MATCH "^([a-z]+)/" top "${included}")
      if(top AND IS_DIRECTORY ${ROOT}/${CMAKE_MATCH_1})
        set(target ${ROOT}/${included})
      else()
        get_filename_component(target "${included}" ABSOLUTE BASE_DIR ${dir})
      endif()
      file(RELATIVE_PATH relative ${ROOT} ${target})
      string(REGEX MATCH "^[^/]+" target_layer "${relative}")
      list(FIND layers "${target_layer}" known)
      list(FIND allowed_${layer} "${target_layer}" permitted)
      if(known GREATER -1 AND permitted EQUAL -1)
        file(RELATIVE_PATH shown ${ROOT} ${source})
        string(APPEND faults "  ${shown} includes ${included} (${layer} may include only: ${allowed_${layer}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the direction of the layers:\n${faults}")
endif()
message(STATUS "every include follows the layers")
