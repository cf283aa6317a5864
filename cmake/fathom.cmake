# The Syzygy probing kit of the Windows build: Debian's Fathom source (the code the
# Linux build links as Debian's libfathom), which scripts/install-deps.sh --test or
# --windows unpacks outside the checkout. Compiled into the static library `fathom`
# that the program and Velkor link. Without the source the Windows build has no kit
# (ORVANE_HAVE_FATHOM is OFF) and finds no tables.
set(ORVANE_HAVE_FATHOM OFF)
set(ORVANE_FATHOM_DIR "/opt/orvane-fathom" CACHE PATH "Debian's Fathom source (scripts/install-deps.sh --test or --windows)")
if(WIN32)
  if(EXISTS "${ORVANE_FATHOM_DIR}/src/tbprobe.c" AND EXISTS "${ORVANE_FATHOM_DIR}/src/tbprobe.h")
    add_library(fathom STATIC "${ORVANE_FATHOM_DIR}/src/tbprobe.c")
    # The library is C with narrow-character Windows calls: the program's UNICODE
    # would turn its CreateFile into the wide one, which reads the name as UTF-16.
    target_compile_options(fathom PRIVATE -UUNICODE -U_UNICODE)
    set_property(TARGET fathom PROPERTY C_STANDARD 99)
    set_property(TARGET fathom PROPERTY C_EXTENSIONS ON)
    # Debian's build flags, but with the library's own lock: the program probes from
    # several threads at once, and a table is mapped on its first probe.
    target_compile_definitions(fathom PRIVATE TB_NO_HW_POP_COUNT)
    target_compile_options(fathom PRIVATE -w)
    target_include_directories(fathom SYSTEM PUBLIC "${ORVANE_FATHOM_DIR}/src")
    set(ORVANE_HAVE_FATHOM ON)
    message(STATUS "Syzygy kit: Fathom from ${ORVANE_FATHOM_DIR}")
  else()
    message(WARNING "No Fathom source in ${ORVANE_FATHOM_DIR} (run scripts/install-deps.sh --windows): "
                    "this Windows build has no Syzygy kit and finds no tables")
  endif()
endif()

# The real tables the tests probe: testdata/syzygy of the shared folder beside the
# checkout (or beside the folder holding it, for a worktree). Empty when there is none:
# those tests then skip.
set(ORVANE_SYZYGY_TESTDATA "")
foreach(candidate "${PROJECT_SOURCE_DIR}/../shared/testdata/syzygy" "${PROJECT_SOURCE_DIR}/../../shared/testdata/syzygy")
  get_filename_component(candidate "${candidate}" ABSOLUTE)
  if(NOT ORVANE_SYZYGY_TESTDATA AND EXISTS "${candidate}/KQvK.rtbw")
    set(ORVANE_SYZYGY_TESTDATA "${candidate}")
  endif()
endforeach()
