# add_installer(<target> [OUTPUT_DIRECTORY <dir>] (TAR <archive> | LZMA <container>))
#
# Makes an installer executable around one payload; callable from any
# directory. TAR checks a product archive against GNU tar's reading of it
# and packs it into the .lzma container; LZMA embeds a ready container byte
# for byte, its content unchecked (for damaged or unusual containers in
# tests). Either way the container must be shorter than 2 GiB. Relative
# paths are taken from the calling directory's source directory.
find_program(XZ_EXECUTABLE xz REQUIRED)
find_program(TAR_EXECUTABLE tar REQUIRED)

function(add_installer target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY;TAR;LZMA" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_installer(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if((ARG_TAR AND ARG_LZMA) OR (NOT ARG_TAR AND NOT ARG_LZMA))
    message(FATAL_ERROR "add_installer(${target}): give exactly one of TAR or LZMA")
  endif()

  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.payload)
  file(MAKE_DIRECTORY ${work})
  if(ARG_LZMA)
    get_filename_component(container ${ARG_LZMA} ABSOLUTE)
    set(checked ${work}/container.checked)
    add_custom_command(
      OUTPUT ${checked}
      COMMAND check_archive container ${container}
      COMMAND ${CMAKE_COMMAND} -E touch ${checked}
      DEPENDS ${container} check_archive
      COMMENT "Checking the length of ${container} for ${target}"
      VERBATIM)
  else()
    get_filename_component(archive ${ARG_TAR} ABSOLUTE)
    set(container ${work}/payload.lzma)
    set(checked ${container})
    # lc 3, lp 0, pb 2, 8 MiB; xz writes the .lzma header with no size
    # (eight 0xFF) and closes the stream with the end marker.
    add_custom_command(
      OUTPUT ${container}
      COMMAND check_archive tar ${archive} ${TAR_EXECUTABLE}
      COMMAND ${XZ_EXECUTABLE} --format=lzma --lzma1=preset=6,lc=3,lp=0,pb=2,dict=8MiB
              --threads=1 --stdout ${archive} > ${container}.part
      COMMAND check_archive container ${container}.part
      COMMAND ${CMAKE_COMMAND} -E rename ${container}.part ${container}
      DEPENDS ${archive} check_archive
      COMMENT "Checking and packing ${archive} for ${target}"
      VERBATIM)
  endif()

  # The labels enclose the container and nothing else; the stack note keeps
  # the linker from making the whole program's stack executable.
  set(asm ${work}/payload.S)
  file(CONFIGURE OUTPUT ${asm} @ONLY CONTENT
"    .section .rodata.payload,\"a\"
    .globl c_start
    .globl c_end
c_start:
    .incbin \"${container}\"
c_end:
    .section .note.GNU-stack,\"\",@progbits
")
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${checked} GENERATED TRUE)

  add_executable(${target} ${asm} ${checked})
  target_link_libraries(${target} PRIVATE launcher_main launcher_objs messages payload_decoder
                        installer_warnings)
  # c_start and c_end stay visible in the dynamic symbol table.
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  # The embedded container's path, for tests that compare the span with it.
  set_target_properties(${target} PROPERTIES INSTALLER_CONTAINER ${container})
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
endfunction()
