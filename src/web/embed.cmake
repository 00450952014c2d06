# cmake -DINPUT=FILE -DOUTPUT=SOURCE -DNAME=NAME -P embed.cmake: writes SOURCE, a C++ unit that
# defines the array NAME with FILE's bytes and NAMESize (an unsigned int) with their count.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made from ${NAME}'s file by embed.cmake.\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\n"
  "extern const unsigned int ${NAME}Size = ${size};\n")
