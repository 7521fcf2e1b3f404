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

# tovra_area(name DEPS a b ...): a static library of every source under src/<name>/.
# Sources are globbed so that adding a file to an area needs no edit here.
set(TOVRA_AREAS "")
function(tovra_area name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.h)
  list(FILTER sources EXCLUDE REGEX "/src/app/main\\.cpp$")
  if(NOT sources)
    # An area with no code yet still exists so that others can name it.
    set(stub ${CMAKE_BINARY_DIR}/generated/empty_${name}.cpp)
    file(WRITE ${stub} "// This area has no code yet.\nnamespace {}\n")
    set(sources ${stub})
  endif()
  add_library(tovra_${name} STATIC ${sources})
  tovra_refresh_autogen(tovra_${name} "${sources}")
  target_include_directories(tovra_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(tovra_${name} PUBLIC
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Svg ZLIB::ZLIB PkgConfig::SODIUM tovra_assets)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(tovra_${name} PUBLIC tovra_${dep})
  endforeach()
  set(TOVRA_AREAS ${TOVRA_AREAS} ${name} PARENT_SCOPE)
endfunction()
