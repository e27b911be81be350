# kvt_expose_headers(<target> <INTERFACE|PUBLIC>)
# Gives <target> an include root of its own that holds only the headers of the calling folder,
# as links named "folder/Header.h" from the project root. A library therefore sees exactly the
# headers of itself and of the libraries it links: an include that runs against the layering
# does not compile.
function(kvt_expose_headers name scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(header_name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${header_name} SYMBOLIC)
  endforeach()
  target_include_directories(${name} ${scope} ${root})
endfunction()

# kvt_add_library(<name> [SHARED] [LIBS <libs...>] [EXCLUDE <files...>])
# Builds every .cpp of the calling folder into one library that links exactly <libs>.
# Headers are included as "folder/Header.h" (see kvt_expose_headers).
function(kvt_add_library name)
  cmake_parse_arguments(ARG "SHARED" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    # A folder with headers only still gives dependents its include root and libraries.
    add_library(${name} INTERFACE)
    kvt_expose_headers(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(APPEND sources ${headers})
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  kvt_expose_headers(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  # The sanitizer builds compile a library's sources in batches: most of their time goes into
  # the same Qt and standard headers, parsed once per batch instead of once per source. The ci
  # build keeps one compilation per source, so each source still shows the includes it lacks.
  if(KVT_UNITY_LIBRARIES AND NOT ARG_SHARED)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# kvt_add_tests(LIBS <libs...> [SLOW_UNWIND <test programs...>])
# Every *Test.cpp of the calling folder becomes one GoogleTest executable; its cases are
# registered with ctest one by one. Widget tests run on Qt's offscreen platform.
# The leak checker of the sanitizer build unwinds allocation stacks the fast way, through frame
# pointers, which stops at a system library built without them; the SLOW_UNWIND programs get
# the full unwinding, whose stacks the suppressions of such a library's own leaks need. It makes
# every allocation many times dearer, so only they have it.
function(kvt_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA_SOURCES;SLOW_UNWIND" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(test_source IN LISTS tests)
    get_filename_component(test_name ${test_source} NAME_WE)
    add_executable(${test_name} ${test_source} ${ARG_EXTRA_SOURCES})
    target_link_libraries(${test_name} PRIVATE ${ARG_LIBS} kvt_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${test_name} PRIVATE
      KVT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KVT_BINARY_DIR="${PROJECT_BINARY_DIR}"
      KVT_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    if(KVT_UNOPTIMIZED_TESTS)
      # A test's own code does little work; most of the time it takes to build goes into
      # optimizing what the headers it includes instantiate. The libraries it tests keep the
      # build's optimization.
      target_compile_options(${test_name} PRIVATE -O0)
    endif()
    set(unwinding "")
    if(test_name IN_LIST ARG_SLOW_UNWIND)
      set(unwinding ENVIRONMENT_MODIFICATION
          "LSAN_OPTIONS=set:fast_unwind_on_malloc=0:suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp")
    endif()
    gtest_discover_tests(${test_name}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${unwinding}
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# kvt_add_fuzzer(<name> <source> LIBS <libs...>)
function(kvt_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY KVT_FUZZERS ${name})
endfunction()

# kvt_add_benchmark(<name> <sources...> LIBS <libs...>)
function(kvt_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE KVT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(KVT_UNOPTIMIZED_TESTS)
    # A tree that only checks that the benchmarks build (ci); their figures come from the
    # optimised default tree, whose libraries they measure.
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()
