# MC_BUILD_FUZZERS: every folder is compiled for libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the harnesses in fuzz/ become libFuzzer programs (scripts/fuzz.sh).
option(MC_BUILD_FUZZERS "Build the fuzz harnesses with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
if(MC_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MC_BUILD_FUZZERS needs clang: configure with CC=clang CXX=clang++ "
                        "(Debian packages clang and libclang-rt-14-dev)")
  endif()
  set(MC_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${MC_SANITIZERS} -fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=address,undefined)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  check_cxx_source_compiles("
    #include <cstddef>
    #include <cstdint>
    extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }" MC_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT MC_HAVE_LIBFUZZER)
    message(FATAL_ERROR "clang cannot link libFuzzer programs: install the Debian package libclang-rt-14-dev")
  endif()
  enable_testing()
endif()
