# soravel_library(TARGET FOLDER [INTERFACE] [ONLY file...] [EXCLUDE file...])
#
# One static library of the folder's sources (FOLDER/*.cpp, not its sub-folders), whose
# public include folder is a tree of its own under <build>/include/TARGET: it holds links
# to the folder's headers only (FOLDER/*.h, at the path FOLDER/NAME.h). A target sees the
# headers of what it links and nothing else, so an #include against the layering fails to
# build. ONLY takes just the named files of the folder, EXCLUDE leaves the named files (of
# another target of the folder) out; INTERFACE makes a header-only target.
function(soravel_library target folder)
  cmake_parse_arguments(LIB "INTERFACE" "" "ONLY;EXCLUDE" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/${folder})
  if(LIB_ONLY)
    list(TRANSFORM LIB_ONLY PREPEND ${dir}/ OUTPUT_VARIABLE files)
    set(headers ${files})
    set(sources ${files})
    list(FILTER headers INCLUDE REGEX "\\.h$")
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  foreach(name ${LIB_EXCLUDE})
    list(REMOVE_ITEM headers ${dir}/${name})
    list(REMOVE_ITEM sources ${dir}/${name})
  endforeach()

  set(tree ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree}/${folder})
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${tree}/${folder}/${name} SYMBOLIC)
  endforeach()

  if(LIB_INTERFACE)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${tree})
  else()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${tree})
    # Coverage feedback for the fuzz targets from the code under test, not only the harnesses.
    if(SORAVEL_FUZZ)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endif()
endfunction()

# soravel_lookup(VAR KEY TABLE [DEFAULT item...]): VAR becomes the list a;b;c of the entry
# "KEY=a b c" of the list variable TABLE, else the DEFAULT; without either the
# configuration stops, naming the table to add KEY to. For the build files' tables of what
# links what.
function(soravel_lookup var key table)
  cmake_parse_arguments(LOOKUP "" "" "DEFAULT" ${ARGN})
  set(found ${LOOKUP_DEFAULT})
  foreach(entry ${${table}})
    if(entry MATCHES "^${key}=(.*)$")
      separate_arguments(found UNIX_COMMAND "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${table} has no entry for ${key}")
  endif()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()
