# Renders one manual page to plain UTF-8 text for the Windows package: no overstrikes, one
# continuous page, CR LF line ends and a byte order mark, so that Notepad shows it right.
# Called as: cmake -DGROFF=... -DINPUT=page.1 -DOUTPUT=page.txt -P render-manual.cmake
execute_process(
  COMMAND "${GROFF}" -man -Tutf8 -Kutf-8 -rLL=78n -rcR=1 -P-cbou "${INPUT}"
  OUTPUT_VARIABLE text
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "groff could not render ${INPUT}")
endif()
string(REGEX REPLACE "^\n+" "" text "${text}")
string(REGEX REPLACE "\n+$" "\n" text "${text}")
string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUTPUT}" "${byte_order_mark}${text}")
