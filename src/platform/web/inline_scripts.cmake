# Writes the page (OUT) from its source (IN) with the scripts named in INLINE (a list of
# paths) put into it in place of their <script src="NAME"></script> lines, so that they
# run as the page's head is read, without a request of their own.
file(READ ${IN} html)
foreach(script ${INLINE})
  get_filename_component(name ${script} NAME)
  file(READ ${script} code)
  string(FIND "${code}" "</script" closes)
  if(NOT closes EQUAL -1)
    message(FATAL_ERROR "${name} cannot be put into the page: it holds </script")
  endif()
  set(tag "<script src=\"${name}\"></script>")
  string(FIND "${html}" "${tag}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${IN} has no ${tag}")
  endif()
  string(REPLACE "${tag}" "<script>\n${code}</script>" html "${html}")
endforeach()
file(WRITE ${OUT} "${html}")
