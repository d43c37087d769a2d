# suite_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] CORPUS <folder>
#                  [SEED_WRITER <target>] [SECONDS <s>] [NETNS])
#
# One fuzz target. SOURCES hold its LLVMFuzzerTestOneInput entry; CORPUS is the folder of its seed
# inputs, which also keeps every input that once made it fail. SEED_WRITER names a program that
# writes more seeds into the folder it is given, for seeds too big to commit. In every build the
# target is a ctest test labelled fuzz-smoke:
# - Configured with clang and -DFUZZING=ON, it is a libFuzzer program, and the test runs it over
#   the seeds and then on mutated inputs for SECONDS (default 5). The target `fuzzers` builds every
#   such program, and nothing else needs to be built in that folder.
# - In any other build it is a replay program that gives the entry each seed once, so the kept
#   inputs are checked under the sanitizers of the main build too.
# NETNS runs the test in a private network namespace with only loopback up (tests/peers/netns-run):
# for targets whose client may be told by the fuzzed bytes to go elsewhere.
option(FUZZING "Build the fuzz targets as libFuzzer programs (needs clang)" OFF)

if(FUZZING)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "FUZZING=ON needs clang: configure with CC=clang-14 CXX=clang++-14")
    endif()
    # Coverage feedback and the sanitizers for all code; only the fuzz programs link libFuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

add_custom_target(fuzzers)

function(suite_add_fuzzer name)
    cmake_parse_arguments(ARG "NETNS" "CORPUS;SEED_WRITER;SECONDS" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES OR NOT ARG_CORPUS)
        message(FATAL_ERROR "suite_add_fuzzer(${name}): SOURCES and CORPUS are required")
    endif()
    cmake_path(ABSOLUTE_PATH ARG_CORPUS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 5)
    endif()

    if(FUZZING)
        add_executable(${name} ${ARG_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        add_dependencies(fuzzers ${name})
        set(seconds ${ARG_SECONDS})
    else()
        add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/support/replay_main.cpp)
        set(seconds 0)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})

    set(writer -)
    if(ARG_SEED_WRITER)
        set(writer $<TARGET_FILE:${ARG_SEED_WRITER}>)
        if(FUZZING)
            add_dependencies(fuzzers ${ARG_SEED_WRITER})
        endif()
    endif()
    set(command ${CMAKE_SOURCE_DIR}/cmake/fuzz-smoke.sh $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/fuzz-runs/${name}
                ${seconds} ${writer} ${ARG_CORPUS})
    if(ARG_NETNS)
        list(PREPEND command ${CMAKE_SOURCE_DIR}/tests/peers/netns-run)
    endif()
    add_test(NAME ${name} COMMAND ${command})
    # The mutation phase stops itself after SECONDS; the rest is loading and one input's time-out.
    math(EXPR timeout "${ARG_SECONDS} + 120")
    set_tests_properties(${name} PROPERTIES LABELS fuzz-smoke TIMEOUT ${timeout})
endfunction()
