# One static library per folder, one GoogleTest binary per folder named after it.

option(TAVELIN_FULL_TEST_DEBUG_INFO "Full debug information in the test binaries' own sources" OFF)

# Links go through lld where it is installed: the test binaries' links take a fraction of ld's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TAVELIN_HAVE_LLD)
if(TAVELIN_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Unity builds: a folder that says UNITY in its calls below compiles its sources in batches, one compiler run per
# TAVELIN_UNITY_BATCH files, so the headers they share (Qt, GoogleTest) are parsed once per batch, not once per
# file. The files of a batch share one translation unit: two file-local helpers of one name in one folder clash
# there, and the build stops on the redefinition. Give the helpers distinct names or keep the file out of the
# batches with SKIP_UNITY_BUILD_INCLUSION (doc/architecture.md, Build). -DTAVELIN_UNITY_BUILD=OFF compiles file by
# file, as every folder without UNITY does.
option(TAVELIN_UNITY_BUILD "Compile the sources of the folders that allow it in batches" ON)
set(TAVELIN_UNITY_BATCH 8 CACHE STRING "Sources per batch of a unity build")

function(tavelin_unity target)
  if(TAVELIN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TAVELIN_UNITY_BATCH})
  endif()
endfunction()

# tavelin_library(NAME [UNITY] SOURCES ... DEPS ...)
function(tavelin_library name)
  cmake_parse_arguments(ARG "UNITY" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_UNITY)
    tavelin_unity(${name})
  endif()
endfunction()

# tavelin_tests(NAME [UNITY] SOURCES ... DEPS ... [MAIN file]): NAME is the folder's library; the binary is NAME_tests
# and its tests carry the label NAME, so `ctest -L NAME` runs one folder. MAIN replaces the shared test main
# (a folder whose tests need more set-up, such as a GUI application); it must set up cmake/test_sandbox.h. Such a
# folder's tests drive forms, so they link the layer's testing library (platform/vcl/test_harness.h): the
# programs never do.
function(tavelin_tests name)
  cmake_parse_arguments(ARG "UNITY" "MAIN" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN ${PROJECT_SOURCE_DIR}/cmake/test_main.cpp)
  else()
    list(APPEND ARG_DEPS platform_vcl_testing)
  endif()
  set(bin ${name}_tests)
  # Tests get a drive C, a settings folder and a runtime folder of their own, never the user's.
  set(sandbox ${CMAKE_BINARY_DIR}/test_home/${name})
  file(MAKE_DIRECTORY ${sandbox})
  add_executable(${bin} ${ARG_SOURCES} ${ARG_MAIN})
  target_compile_definitions(${bin} PRIVATE TAVELIN_TEST_SANDBOX="${sandbox}")
  target_link_libraries(${bin} PRIVATE ${name} ${ARG_DEPS} GTest::gtest Threads::Threads)
  if(ARG_UNITY)
    tavelin_unity(${bin})
    # The main stays a unit of its own: it is shared between folders.
    set_source_files_properties(${ARG_MAIN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  # The tests' own sources carry line tables only (a debugger still breaks on their lines and shows where a
  # failure happened): full debug information makes their compiles half as long again. The libraries under
  # test keep theirs.
  if(NOT TAVELIN_FULL_TEST_DEBUG_INFO)
    target_compile_options(${bin} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  endif()
  # A suite named ...Child runs only inside a process that a test of the same binary starts, so CTest never
  # lists it.
  gtest_discover_tests(${bin}
    WORKING_DIRECTORY ${sandbox}
    TEST_FILTER "-*Child.*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${name}
      ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
