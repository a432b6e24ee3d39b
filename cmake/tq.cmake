# Shared build helpers: compiler flags and the one-library-per-folder rule.

function(tq_apply_flags target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
    -ffp-contract=off -fno-strict-aliasing)
  if(TQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tq_library(<name> <folder> DEPS <libs...>)
# Every .cpp below <folder> (but not in a sub-folder that is a library of its
# own, nor the program's main.cpp) builds into the static library <name>.
set(TQ_LIBRARY_FOLDERS "" CACHE INTERNAL "")
function(tq_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.c)
  # Sub-folders that are libraries of their own are not part of this one.
  foreach(other IN LISTS TQ_ALL_LIBRARY_FOLDERS)
    if(NOT other STREQUAL folder AND other MATCHES "^${folder}/")
      list(FILTER sources EXCLUDE REGEX "/${other}/")
    endif()
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/compiler/driver/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/public)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    tq_apply_flags(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/public)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tq_test(<name> <folder under tests/> LIBS <libs...>)
# One test executable per library, from every .cpp below tests/<folder>.
function(tq_test name folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  foreach(other IN LISTS TQ_ALL_TEST_FOLDERS)
    if(NOT other STREQUAL folder AND other MATCHES "^${folder}/")
      list(FILTER sources EXCLUDE REGEX "/tests/${other}/")
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE TQ_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  tq_apply_flags(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT 300)
endfunction()

# Fuzz builds: every library gets coverage instrumentation; only the fuzz
# targets link the libFuzzer driver.
if(TQ_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
