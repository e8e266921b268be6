# Fails the build when FILE, stripped, is larger than LIMIT bytes. A stripped copy is measured so
# that every build type is held to the size the program ships at.
set(stripped ${FILE}.stripped)
execute_process(COMMAND ${STRIP} --strip-all -o ${stripped} ${FILE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot strip ${FILE}")
endif()
file(SIZE ${stripped} size)
file(REMOVE ${stripped})
if(size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} is ${size} bytes stripped, more than the limit of ${LIMIT}")
endif()
message(STATUS "${FILE}: ${size} bytes stripped (limit ${LIMIT})")
