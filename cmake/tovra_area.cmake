# Writes a generated file only when its content changes, so that configuring again does not
# make everything that depends on it rebuild.
function(tovra_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} previous)
    if(previous STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

# Ninja reruns moc only when a source it saw last time changed, so a new file with Q_OBJECT
# (or a new test's "#include <name>.moc") would not reach moc in an existing build tree. When the
# globbed source list of a target changes, its autogen stamp is removed so moc runs again.
function(tovra_refresh_autogen target sources)
  string(SHA256 digest "${sources}")
  set(record ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen_sources.sha256)
  if(EXISTS ${record})
    file(READ ${record} previous)
  else()
    set(previous "")
  endif()
  if(NOT previous STREQUAL digest)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${record} "${digest}")
  endif()
endfunction()

# tovra_area(path [QT module ...] DEPS a b ...): a static library tovra_<path with "_" for "/">
# of every source under src/<path>/. Sources are globbed so that adding a file to an area needs
# no edit here. QT names the Qt modules the area may use (default: all the pages use); an area
# without Widgets cannot include a widget header: the include check refuses one even where the
# common Qt include folder would let the compiler find it. A source that includes a header of an
# area it does not depend on (directly or through its dependencies) fails the build.
set(TOVRA_AREAS "")
function(tovra_area path)
  cmake_parse_arguments(ARG "" "" "QT;DEPS" ${ARGN})
  string(REPLACE "/" "_" name ${path})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${path}/*.cpp ${CMAKE_SOURCE_DIR}/src/${path}/*.h)
  list(FILTER sources EXCLUDE REGEX "/src/app/main\\.cpp$")
  if(NOT sources)
    # An area with no code yet still exists so that others can name it.
    set(stub ${CMAKE_BINARY_DIR}/generated/empty_${name}.cpp)
    tovra_write_if_changed(${stub} "// This area has no code yet.\nnamespace {}\n")
    set(sources ${stub})
  endif()
  add_library(tovra_${name} STATIC ${sources})
  tovra_refresh_autogen(tovra_${name} "${sources}")
  if(ARG_QT AND NOT "Widgets" IN_LIST ARG_QT)
    tovra_reuse_pch(tovra_${name} tovra_pch_core)
  else()
    tovra_reuse_pch(tovra_${name} tovra_pch_widgets)
  endif()
  target_include_directories(tovra_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  if(ARG_QT)
    foreach(module IN LISTS ARG_QT)
      target_link_libraries(tovra_${name} PUBLIC Qt6::${module})
    endforeach()
    target_link_libraries(tovra_${name} PUBLIC tovra_assets)
  else()
    target_link_libraries(tovra_${name} PUBLIC
      Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Svg ZLIB::ZLIB PkgConfig::SODIUM tovra_assets)
  endif()

  # The areas this one may include from: itself and everything its dependencies may.
  set(reach ${path})
  foreach(dep IN LISTS ARG_DEPS)
    string(REPLACE "/" "_" dep_name ${dep})
    target_link_libraries(tovra_${name} PUBLIC tovra_${dep_name})
    get_property(known GLOBAL PROPERTY TOVRA_REACH_${dep_name} SET)
    get_property(dep_reach GLOBAL PROPERTY TOVRA_REACH_${dep_name})
    if(NOT known)
      message(FATAL_ERROR "area ${path} depends on ${dep}, which is not declared before it")
    endif()
    list(APPEND reach ${dep_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY TOVRA_REACH_${name} ${reach})

  set(widgets_dir "")
  if(ARG_QT AND NOT "Widgets" IN_LIST ARG_QT)
    get_target_property(widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
    list(FILTER widget_dirs INCLUDE REGEX "/QtWidgets$")
    set(widgets_dir "${widget_dirs}")
  endif()

  set(list_file ${CMAKE_BINARY_DIR}/generated/includes_${name}.txt)
  string(REPLACE ";" "\n" source_lines "${sources}")
  tovra_write_if_changed(${list_file} "${source_lines}\n")
  set(stamp ${CMAKE_BINARY_DIR}/generated/includes_${name}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DAREA=${path} "-DREACH=${reach}" -DSOURCES=${list_file}
            -DSRC=${CMAKE_SOURCE_DIR}/src -DSTAMP=${stamp} "-DWIDGETS_DIR=${widgets_dir}" -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${sources} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${path}" VERBATIM)
  add_custom_target(tovra_${name}_includes DEPENDS ${stamp})
  add_dependencies(tovra_${name} tovra_${name}_includes)

  set(TOVRA_AREAS ${TOVRA_AREAS} ${path} PARENT_SCOPE)
endfunction()
