# Run by the build (cmake -P): copies the JUCE module SOURCE_DIR to DEST_DIR and applies PATCH_FILE there with
# PATCH_PROGRAM. The files the patch names get Unix line endings first, as the patch is written (JUCE ships some
# sources with CRLF). The copy is made beside DEST_DIR and takes its place only once the patch applied, so a patch
# that does not apply fails the build and leaves nothing the build would take for up to date.
foreach(var SOURCE_DIR DEST_DIR PATCH_FILE PATCH_PROGRAM)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "PatchJuceModule: ${var} is not set")
    endif()
endforeach()

set(staging "${DEST_DIR}.staging")
file(REMOVE_RECURSE "${staging}")
file(COPY "${SOURCE_DIR}/" DESTINATION "${staging}")

file(STRINGS "${PATCH_FILE}" patched REGEX "^\\+\\+\\+ b/")
foreach(line IN LISTS patched)
    string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1" name "${line}")
    file(READ "${staging}/${name}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    file(WRITE "${staging}/${name}" "${content}")
endforeach()

execute_process(
    COMMAND "${PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=-
            -d "${staging}" -i "${PATCH_FILE}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    file(REMOVE_RECURSE "${staging}")
    message(FATAL_ERROR "PatchJuceModule: ${PATCH_FILE} does not apply to ${SOURCE_DIR}:\n${output}")
endif()

# The copy keeps the module's times; the build compares its own against the patch's.
file(GLOB_RECURSE copied "${staging}/*")
file(TOUCH_NOCREATE ${copied})

file(REMOVE_RECURSE "${DEST_DIR}")
file(RENAME "${staging}" "${DEST_DIR}")
