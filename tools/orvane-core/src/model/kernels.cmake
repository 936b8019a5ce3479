# The decoders once more for each x86-64 kernel that simdjson's On-Demand front end can be built
# for, beside the copy in orvane_core (built for the processor the compiler targets by default).
# Each copy is a shared object that exports only its entry point: the inline functions it
# instantiates with AVX2 or AVX-512 (the standard library's too) stay inside it, so none can be
# picked program-wide and run on a processor without them. Loading one runs none of its code;
# MessageDecoder calls into the one this processor runs.
option(ORVANE_DECODE_KERNELS "Build the decoders for haswell and icelake too" ON)
if(NOT ORVANE_DECODE_KERNELS OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  return()
endif()

# Cached, so that orvane_kernel_library sees them wherever it is called.
set(ORVANE_KERNEL_FLAGS_haswell -mavx2 -mbmi -mbmi2 -mlzcnt -mpclmul -mpopcnt CACHE INTERNAL "")
set(ORVANE_KERNEL_FLAGS_icelake ${ORVANE_KERNEL_FLAGS_haswell} -mavx512f -mavx512dq -mavx512cd
    -mavx512bw -mavx512vl -mavx512vbmi -mavx512vbmi2 -mvpclmulqdq CACHE INTERNAL "")

# A shared object of `sources` built for `kernel`, exporting `entry` alone: the inline functions it
# instantiates with the kernel's instructions stay inside it. The sources see the kernel's name as
# the macro `kernel_macro`. Global, so that the benchmarks build their per-kernel code the same way.
function(orvane_kernel_library target kernel entry kernel_macro)
  add_library(${target} SHARED ${ARGN})
  target_compile_definitions(${target} PRIVATE ${kernel_macro}=${kernel})
  target_compile_options(${target} PRIVATE ${ORVANE_KERNEL_FLAGS_${kernel}})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  # Hidden visibility does not reach the standard library's templates (declared visible), so the
  # version script makes every symbol but the entry point local.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(WRITE ${script} "{ global: ${entry}; local: *; };\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  orvane_warnings(${target})
endfunction()

foreach(kernel haswell icelake)
  set(target orvane_decode_${kernel})
  orvane_kernel_library(${target} ${kernel} orvane_decode_kernel_${kernel} ORVANE_DECODE_KERNEL
                        ${ORVANE_DECODER_SOURCES} ${ORVANE_DECODER_SUPPORT_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE Boost::headers fmt::fmt simdjson::simdjson)
  target_link_libraries(orvane_core PRIVATE ${target})
endforeach()
set_source_files_properties(src/model/decode.cpp TARGET_DIRECTORY orvane_core PROPERTIES
                            COMPILE_DEFINITIONS ORVANE_DECODE_KERNELS)
