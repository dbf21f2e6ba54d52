# add_installer(<target> OUTPUT_DIRECTORY <dir> (TAR <archive> | LZMA <container>))
#
# Makes an installer executable around one payload. TAR packs a product
# archive into the .lzma container; LZMA embeds a ready container byte for
# byte, unchecked (for damaged or unusual containers in tests).
find_program(XZ_EXECUTABLE xz REQUIRED)

function(add_installer target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY;TAR;LZMA" "" ${ARGN})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.payload)
  if(ARG_LZMA)
    set(container ${ARG_LZMA})
  elseif(ARG_TAR)
    set(container ${work}/payload.lzma)
    add_custom_command(
      OUTPUT ${container}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
      COMMAND ${XZ_EXECUTABLE} --format=lzma --lzma1=lc=3,lp=0,pb=2,dict=8MiB
              --threads=1 -c ${ARG_TAR} > ${container}
      DEPENDS ${ARG_TAR}
      COMMENT "Packing ${ARG_TAR} for ${target}"
      VERBATIM)
  else()
    message(FATAL_ERROR "add_installer(${target}): give TAR or LZMA")
  endif()

  set(asm ${work}/payload.S)
  file(MAKE_DIRECTORY ${work})
  # The labels enclose the container and nothing else; the stack note keeps
  # the linker from making the whole program's stack executable.
  file(CONFIGURE OUTPUT ${asm} @ONLY CONTENT
"    .section .rodata.payload,\"a\"
    .globl c_start
    .globl c_end
c_start:
    .incbin \"${container}\"
c_end:
    .section .note.GNU-stack,\"\",@progbits
")
  set_source_files_properties(${asm} PROPERTIES
    OBJECT_DEPENDS ${container} GENERATED TRUE)

  add_executable(${target} ${asm})
  target_link_libraries(${target} PRIVATE launcher_main launcher_objs messages payload_decoder)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
endfunction()
